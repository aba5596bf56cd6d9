#pragma once
// An HTTP client over libcurl: one easy handle per thread, reset to libcurl's defaults after each
// call (a call nested in another gets one of its own), TLS verification always on, no signals,
// no "Expect: 100-continue", redirects followed only where the client's settings ask for it,
// HTTP/2 where the server offers it. Every call of the process draws on one cache of kept-alive
// connections and TLS sessions, whichever client or thread made them. A Client carries what
// every request of one caller shares (user agent, time-outs); send() blocks the calling thread
// until the reply is in or the call failed. Clients and requests are values; any thread may use
// its own.
#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace dunra::http {

enum class ErrorKind {
  Timeout,  // the connect or the total time-out ran out
  Connect,  // no connection (refused, unknown host, TLS handshake or verification)
  Request,  // the request could not be sent or completed (also a refused header)
  Body,     // the request body could not be sent or the reply body could not be read
  Decode,   // the reply could not be decoded (not JSON where JSON was expected)
};

struct Error {
  ErrorKind kind;
  std::string text;
};

template <class T>
using Outcome = std::expected<T, Error>;

using Header = std::pair<std::string, std::string>;

/// One part of a multipart form: a text field, or a file when `file_name` is set.
struct FormPart {
  std::string name;
  std::string data;
  std::optional<std::string> file_name;
  std::string content_type;  // file parts only
};

struct Form {
  std::vector<FormPart> parts;
  Form& text(std::string name, std::string value);
  Form& file(std::string name, std::string file_name, std::string content_type, std::string bytes);
};

struct Bytes {
  std::string content_type;  // empty: no content type from the body
  std::string data;
};

/// Bytes the caller keeps alive and unchanged until the request has been sent: a large body
/// (a recording) goes out without a copy of its own.
struct BorrowedBytes {
  std::string content_type;  // empty: no content type from the body
  std::string_view data;
};

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<Header> headers;  // sent in this order
  std::variant<std::monostate, Bytes, BorrowedBytes, Form> body;

  static Request get(std::string url) { return {"GET", std::move(url), {}, {}}; }
  static Request post(std::string url) { return {"POST", std::move(url), {}, {}}; }

  Request& header(std::string name, std::string value);
  /// The body as compact JSON, content type "application/json". Invalid UTF-8 in strings is
  /// sent as U+FFFD.
  Request& json(const nlohmann::json& value);
  Request& bytes(std::string data, std::string content_type = "");
  Request& borrowed_bytes(std::string_view data, std::string content_type = "");
  Request& form(Form form);
};

struct Response {
  int status = 0;
  std::vector<Header> headers;  // as received
  std::string body;

  bool success() const { return status >= 200 && status <= 299; }
  /// The first header of that name (case-insensitive).
  std::optional<std::string> header(std::string_view name) const;
};

/// Plenty for every JSON reply; a client that downloads bigger bodies sets its own limit.
inline constexpr std::size_t kDefaultMaxBodyBytes = 4 * 1024 * 1024;

struct ClientSettings {
  std::string user_agent;
  std::optional<std::chrono::milliseconds> connect_timeout;  // unset: the total covers it
  std::optional<std::chrono::milliseconds> total_timeout;    // from connecting to the last body byte
  std::size_t max_body_bytes = kDefaultMaxBodyBytes;  // a longer kept reply body fails the call
  bool follow_redirects = false;  // up to 10; from an "https://" address only to "https://" ones
};

/// Takes the reply body piece by piece as it arrives; `head` holds the final status and headers
/// (its body stays empty). Returning false stops the transfer, which then fails (Body kind).
using BodySink = std::function<bool(const Response& head, std::string_view piece)>;

class Client {
 public:
  /// A client; fails (Request kind) only when libcurl cannot be initialised.
  static Outcome<Client> make(ClientSettings settings);

  /// Sends `request` and reads the whole reply, whatever its status. Fails before anything is
  /// sent when a header name is not a token or a header value holds a control character other
  /// than tab (the text names the header, never its value); fails with the Body kind as soon as
  /// the reply body grows past max_body_bytes; otherwise fails with the kind of the transport
  /// failure and libcurl's text.
  Outcome<Response> send(const Request& request) const;
  /// As send, with the body handed to `sink` instead of kept in the reply.
  Outcome<Response> send(const Request& request, const BodySink& sink) const;

  /// Opens a connection to the host of `url` for the requests that follow, unless one is kept
  /// alive; sends no request and blocks until connected or failed (within the client's
  /// time-outs). Only a connection that can carry several requests at once (HTTP/2) is kept
  /// that way; to a host last seen answering over HTTP/1.x it does nothing. A failure leaves
  /// the requests to connect as they would have.
  Outcome<void> warm_up(const std::string& url) const;

  const ClientSettings& settings() const { return settings_; }

 private:
  explicit Client(ClientSettings settings) : settings_(std::move(settings)) {}
  Outcome<Response> perform(const Request& request, const BodySink* sink) const;
  ClientSettings settings_;
};

/// Parses the reply body as JSON, whatever the status; a body that is not JSON is a Decode error.
Outcome<nlohmann::json> read_json(const Response& response);

/// "401 Unauthorized"; a number without a standard reason phrase gets "<unknown status code>".
std::string status_text(int status);

}  // namespace dunra::http
