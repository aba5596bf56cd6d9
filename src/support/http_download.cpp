#include "support/http_download.h"

#include <fmt/format.h>

#include <memory>

#include "support/http_transfer.h"

namespace dunra::http {
namespace {

using namespace detail;

struct Transfer {
  CURL* easy;
  const DownloadLimits& limits;
  const DownloadHandlers& handlers;
  int status = 0;
  bool begun = false;
  std::optional<std::uint64_t> announced;
  std::uint64_t received = 0;
  std::optional<Error> stopped;  // why the body was refused

  int final_status() const {
    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    return static_cast<int>(code);
  }

  std::optional<std::uint64_t> content_length() const {
    curl_off_t length = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length < 0) return std::nullopt;
    return static_cast<std::uint64_t>(length);
  }

  std::optional<Error> too_long(std::uint64_t bytes) const {
    if (bytes <= limits.max_bytes) return std::nullopt;
    return Error{ErrorKind::Body, fmt::format("the download is larger than {} bytes", limits.max_bytes)};
  }

  // The final reply's headers are in: a redirect's own body never reaches the write callback.
  void begin() {
    begun = true;
    status = final_status();
    if (status < 200 || status > 299) return;
    announced = content_length();
    if (announced) stopped = too_long(*announced);
    if (!stopped && handlers.started) handlers.started(announced);
  }

  bool take(std::string_view chunk) {
    if (!begun) begin();
    if (stopped || status < 200 || status > 299) return false;
    received += chunk.size();
    if ((stopped = too_long(received))) return false;
    if (handlers.chunk && !handlers.chunk(chunk)) {
      stopped = Error{ErrorKind::Body, "the download was stopped by its receiver"};
      return false;
    }
    return true;
  }
};

size_t write_chunk(char* data, size_t size, size_t count, void* target) {
  auto& transfer = *static_cast<Transfer*>(target);
  return transfer.take(std::string_view(data, size * count)) ? size * count : 0;
}

}  // namespace

Outcome<DownloadReply> download(const Client& client, const Request& request, const DownloadLimits& limits,
                                const DownloadHandlers& handlers) {
  if (!curl_ready()) return std::unexpected(Error{ErrorKind::Request, "error building client: libcurl could not be initialised"});
  if (auto refused = refused_header(request.headers)) return std::unexpected(*refused);
  ThreadEasy easy;
  if (!easy) return std::unexpected(Error{ErrorKind::Request, "error building request: no libcurl handle"});
  CURL* h = easy.get();

  char detail[CURL_ERROR_SIZE] = {};
  ClientSettings settings = client.settings();
  settings.total_timeout.reset();  // a large body may take long; a stalled one may not
  set_common_options(h, settings, request.url, detail);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stall_timeout.count()));

  Transfer transfer{h, limits, handlers};
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, write_chunk);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_slist* list = nullptr;
  for (const auto& [name, value] : request.headers) list = append_header(list, name, value);
  std::unique_ptr<curl_slist, ListDeleter> header_list(list);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);

  CURLcode code = curl_easy_perform(h);
  if (transfer.stopped) return std::unexpected(*transfer.stopped);
  // A body refused for its status stops the transfer with a write error that is no failure.
  bool refused_status = transfer.begun && (transfer.status < 200 || transfer.status > 299);
  if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && refused_status)) {
    return std::unexpected(transport_error(code, detail, request.url));
  }
  if (!transfer.begun) transfer.begin();  // an empty body
  if (transfer.stopped) return std::unexpected(*transfer.stopped);
  DownloadReply reply{transfer.status, transfer.received};
  if (reply.status >= 200 && reply.status <= 299 && transfer.announced && *transfer.announced != reply.received) {
    return std::unexpected(Error{ErrorKind::Body, fmt::format("the download has {} bytes instead of the announced {}",
                                                              reply.received, *transfer.announced)});
  }
  return reply;
}

}  // namespace dunra::http
