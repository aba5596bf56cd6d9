#include "support/http.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <memory>

#include "support/extra_ca.h"
#include "support/http_connections.h"
#include "support/http_transfer.h"
#include "support/json_reader.h"

namespace dunra::http {

// Shared with the streaming download (http_transfer.h).
namespace detail {

bool same_name(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// RFC 9110 token characters.
bool is_token(std::string_view name) {
  constexpr std::string_view kSpecials = "!#$%&'*+-.^_`|~";
  return !name.empty() && std::ranges::all_of(name, [&](char c) {
    auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || kSpecials.find(c) != std::string_view::npos;
  });
}

// CR or LF would start another header; NUL would cut the value short.
bool is_sendable_value(std::string_view value) {
  return std::ranges::none_of(value, [](char c) {
    auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\t') || u == 0x7f;
  });
}

// Every connection verifies against the shared store (the system's certificates and the extra
// ones); libcurl loads no bundle of its own for each connection.
CURLcode use_shared_trust(CURL*, void* ssl_ctx, void*) {
  return use_trusted_certificates(static_cast<ssl_ctx_st*>(ssl_ctx)) ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

bool curl_ready() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

ErrorKind kind_of(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return ErrorKind::Timeout;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      return ErrorKind::Connect;
    case CURLE_READ_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_WRITE_ERROR:
      return ErrorKind::Body;
    case CURLE_BAD_CONTENT_ENCODING:
      return ErrorKind::Decode;
    default:
      return ErrorKind::Request;
  }
}

std::string_view summary_of(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Timeout:
      return "operation timed out";
    case ErrorKind::Connect:
      return "error trying to connect";
    case ErrorKind::Request:
      return "error sending request";
    case ErrorKind::Body:
      return "error reading the body";
    case ErrorKind::Decode:
      return "error decoding the response body";
  }
  return "";
}

// The address without its query: the query may carry the user's words.
std::string_view without_query(std::string_view url) { return url.substr(0, url.find_first_of("?#")); }

Error transport_error(CURLcode code, const char* detail, std::string_view url) {
  ErrorKind kind = kind_of(code);
  std::string_view why = detail[0] ? detail : curl_easy_strerror(code);
  return {kind, fmt::format("{} for url ({}): {}", summary_of(kind), without_query(url), why)};
}

struct MimeDeleter {
  void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};

struct BodyTarget {
  CURL* easy;
  Response* response;
  const BodySink* sink;  // null: the body is kept in the reply, up to `limit` bytes
  std::size_t limit;
  bool overflowed = false;
};

// A kept body past the limit ends the transfer: a short count makes libcurl stop with a write error.
size_t collect_body(char* data, size_t size, size_t count, void* target) {
  auto& body = *static_cast<BodyTarget*>(target);
  std::string_view piece(data, size * count);
  if (!body.sink) {
    if (piece.size() > body.limit - body.response->body.size()) {
      body.overflowed = true;
      return 0;
    }
    body.response->body.append(piece);
    return piece.size();
  }
  long status = 0;
  curl_easy_getinfo(body.easy, CURLINFO_RESPONSE_CODE, &status);
  body.response->status = static_cast<int>(status);
  return (*body.sink)(*body.response, piece) ? piece.size() : 0;
}

// Each status line (a 1xx before the final one) starts the header list afresh.
size_t collect_header(char* data, size_t size, size_t count, void* target) {
  auto& headers = *static_cast<std::vector<Header>*>(target);
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    headers.clear();
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
  return size * count;
}

std::optional<Error> refused_header(const std::vector<Header>& headers) {
  for (const auto& [name, value] : headers) {
    if (!is_token(name)) return Error{ErrorKind::Request, "error building request: a header name is not valid"};
    if (!is_sendable_value(value))
      return Error{ErrorKind::Request, fmt::format("error building request: the value of header \"{}\" holds a "
                                                   "control character", name)};
  }
  return std::nullopt;
}

bool has_header(const std::vector<Header>& headers, std::string_view name) {
  return std::ranges::any_of(headers, [&](const Header& h) { return same_name(h.first, name); });
}

// "Name;" is libcurl's way to send a header with an empty value ("Name:" would remove it).
curl_slist* append_header(curl_slist* list, const std::string& name, const std::string& value) {
  std::string line = value.empty() ? name + ";" : name + ": " + value;
  curl_slist* grown = curl_slist_append(list, line.c_str());
  return grown ? grown : list;
}

struct ByteBody {
  std::string_view data;
  std::string_view content_type;
};

std::optional<ByteBody> byte_body(const Request& request) {
  if (const auto* bytes = std::get_if<Bytes>(&request.body)) return ByteBody{bytes->data, bytes->content_type};
  if (const auto* bytes = std::get_if<BorrowedBytes>(&request.body)) return ByteBody{bytes->data, bytes->content_type};
  return std::nullopt;
}

curl_mime* build_mime(CURL* easy, const Form& form) {
  curl_mime* mime = curl_mime_init(easy);
  for (const auto& part : form.parts) {
    curl_mimepart* p = curl_mime_addpart(mime);
    curl_mime_name(p, part.name.c_str());
    curl_mime_data(p, part.data.data(), part.data.size());
    if (part.file_name) {
      curl_mime_filename(p, part.file_name->c_str());
      if (!part.content_type.empty()) curl_mime_type(p, part.content_type.c_str());
    }
  }
  return mime;
}

struct ThreadHandle {
  std::unique_ptr<CURL, EasyDeleter> easy{curl_easy_init()};
  bool busy = false;
};

ThreadHandle& thread_handle() {
  thread_local ThreadHandle handle;
  return handle;
}

ThreadEasy::ThreadEasy() {
  ThreadHandle& mine = thread_handle();
  if (mine.busy || !mine.easy) {
    easy_ = curl_easy_init();
    own_ = true;
    return;
  }
  mine.busy = true;
  easy_ = mine.easy.get();
}

ThreadEasy::~ThreadEasy() {
  if (own_) {
    curl_easy_cleanup(easy_);
    return;
  }
  // Back to the defaults: no option of this transfer (nor a pointer into its buffers) is left
  // for the next.
  curl_easy_reset(easy_);
  thread_handle().busy = false;
}

void set_common_options(CURL* h, const ClientSettings& settings, const std::string& url, char* error_buffer) {
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, use_shared_trust);
  // libcurl would keep the first connection's store for the handle's later ones, and the shared
  // store changes with the extra CA file.
  curl_easy_setopt(h, CURLOPT_CA_CACHE_TIMEOUT, 0L);
  curl_easy_setopt(h, CURLOPT_SHARE, shared_connections());
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  if (!settings.user_agent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, settings.user_agent.c_str());
  if (settings.connect_timeout) curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connect_timeout->count()));
  if (settings.total_timeout) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.total_timeout->count()));
}

}  // namespace detail

using namespace detail;

Form& Form::text(std::string name, std::string value) {
  parts.push_back({std::move(name), std::move(value), std::nullopt, ""});
  return *this;
}

Form& Form::file(std::string name, std::string file_name, std::string content_type, std::string bytes) {
  parts.push_back({std::move(name), std::move(bytes), std::move(file_name), std::move(content_type)});
  return *this;
}

Request& Request::header(std::string name, std::string value) {
  headers.emplace_back(std::move(name), std::move(value));
  return *this;
}

Request& Request::json(const nlohmann::json& value) {
  body = Bytes{"application/json", value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
  return *this;
}

Request& Request::bytes(std::string data, std::string content_type) {
  body = Bytes{std::move(content_type), std::move(data)};
  return *this;
}

Request& Request::borrowed_bytes(std::string_view data, std::string content_type) {
  body = BorrowedBytes{std::move(content_type), data};
  return *this;
}

Request& Request::form(Form f) {
  body = std::move(f);
  return *this;
}

std::optional<std::string> Response::header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (same_name(n, name)) return v;
  return std::nullopt;
}

Outcome<Client> Client::make(ClientSettings settings) {
  if (!curl_ready()) return std::unexpected(Error{ErrorKind::Request, "error building client: libcurl could not be initialised"});
  return Client(std::move(settings));
}

Outcome<Response> Client::send(const Request& request) const { return perform(request, nullptr); }

Outcome<Response> Client::send(const Request& request, const BodySink& sink) const { return perform(request, &sink); }

Outcome<Response> Client::perform(const Request& request, const BodySink* sink) const {
  if (auto refused = refused_header(request.headers)) return std::unexpected(*refused);
  ThreadEasy easy;
  if (!easy) return std::unexpected(Error{ErrorKind::Request, "error building request: no libcurl handle"});
  CURL* h = easy.get();

  char detail[CURL_ERROR_SIZE] = {};
  Response response;
  set_common_options(h, settings_, request.url, detail);
  if (settings_.follow_redirects) {
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, request.url.starts_with("https://") ? "https" : "http,https");
  }
  BodyTarget body{h, &response, sink, settings_.max_body_bytes};
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, collect_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &response.headers);

  curl_slist* list = nullptr;
  for (const auto& [name, value] : request.headers) list = append_header(list, name, value);
  list = curl_slist_append(list, "Expect:");
  std::unique_ptr<curl_mime, MimeDeleter> mime;
  if (const auto bytes = byte_body(request)) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, bytes->data.empty() ? "" : bytes->data.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bytes->data.size()));
    if (!has_header(request.headers, "content-type")) {
      // An empty value removes the form content type libcurl would add on its own.
      list = curl_slist_append(list, fmt::format("Content-Type: {}", bytes->content_type).c_str());
    }
  } else if (const auto* form = std::get_if<Form>(&request.body)) {
    mime.reset(build_mime(h, *form));
    curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.get());
  } else if (request.method == "POST") {
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0});
    list = curl_slist_append(list, "Content-Type:");
  }
  std::unique_ptr<curl_slist, ListDeleter> header_list(list);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);
  if (request.method == "HEAD") curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  else if (request.method != "GET" || !std::holds_alternative<std::monostate>(request.body))
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());

  CURLcode code = curl_easy_perform(h);
  if (body.overflowed) {
    return std::unexpected(Error{ErrorKind::Body, fmt::format("{} for url ({}): the reply body is larger than {} bytes",
                                                              summary_of(ErrorKind::Body), without_query(request.url),
                                                              settings_.max_body_bytes)});
  }
  if (code != CURLE_OK) return std::unexpected(transport_error(code, detail, request.url));
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  response.status = static_cast<int>(status);
  long version = CURL_HTTP_VERSION_NONE;
  curl_easy_getinfo(h, CURLINFO_HTTP_VERSION, &version);
  note_http_version(request.url, version);
  return response;
}

namespace {

// Ends the warm-up once its connection stands, before a request would be sent.
int stop_before_request(void*, char*, char*, int, int) { return CURL_PREREQFUNC_ABORT; }

}  // namespace

Outcome<void> Client::warm_up(const std::string& url) const {
  // There the warm-up's connection would be closed, and a kept one with it.
  if (speaks_http1_only(url)) return {};
  ThreadEasy easy;
  if (!easy) return std::unexpected(Error{ErrorKind::Request, "error building request: no libcurl handle"});
  char detail[CURL_ERROR_SIZE] = {};
  set_common_options(easy.get(), settings_, url, detail);
  curl_easy_setopt(easy.get(), CURLOPT_PREREQFUNCTION, stop_before_request);
  CURLcode code = curl_easy_perform(easy.get());
  if (code == CURLE_ABORTED_BY_CALLBACK) return {};
  return std::unexpected(transport_error(code, detail, url));
}

Outcome<nlohmann::json> read_json(const Response& response) {
  auto value = read_json_value(response.body);
  if (!value) return std::unexpected(Error{ErrorKind::Decode, fmt::format("error decoding response body: {}", value.error())});
  return std::move(*value);
}

}  // namespace dunra::http
