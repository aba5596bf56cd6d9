#pragma once
// A loopback HTTP server for tests of service calls: it records every request and answers each
// path, or one method on a path, as scripted (status, body, headers, a delay, a hold until the
// test releases it, a hang until the test ends, or a closed connection without a reply).
// Unscripted paths get 404. Every wait inside it is bounded, so a test never hangs on it. Any
// thread.
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fakes/test_certificates.h"

namespace httplib {
class Server;
}

namespace dunra {

struct FakeHttpReply {
  enum class Action { Reply, Hold, Hang, Close };
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds delay{0};  // before the reply; cut short when the server stops
  Action action = Action::Reply;
  bool chunked = false;  // the body in chunked pieces, without an announced length

  static FakeHttpReply json(int status, std::string body) {
    FakeHttpReply r;
    r.status = status;
    r.body = std::move(body);
    return r;
  }
  static FakeHttpReply text(int status, std::string body) {
    FakeHttpReply r = json(status, std::move(body));
    r.content_type = "text/plain";
    return r;
  }
  /// Replies as `reply` does once the test calls release_held() (or the server stops; at most a
  /// minute), so that a test can act while the caller waits for this reply.
  static FakeHttpReply held(FakeHttpReply reply) {
    reply.action = Action::Hold;
    return reply;
  }
  /// Holds the request until the server is destroyed (at most a minute), then drops it.
  static FakeHttpReply hang() { return with_action(Action::Hang); }
  /// Closes the connection without sending anything.
  static FakeHttpReply close() { return with_action(Action::Close); }

 private:
  static FakeHttpReply with_action(Action action) {
    FakeHttpReply r;
    r.action = action;
    return r;
  }
};

struct FakeFormField {
  std::string name;
  std::string content;
  std::string file_name;
  std::string content_type;
};

struct FakeHttpRequest {
  std::string method;
  std::string path;   // without the query, percent-decoded
  std::string target; // as sent: path and query, nothing decoded
  std::string query;  // raw, without "?"
  std::vector<std::pair<std::string, std::string>> params;  // decoded
  std::vector<std::pair<std::string, std::string>> headers;  // as received
  std::string body;
  std::vector<FakeFormField> fields;  // multipart parts, in the order received
  int remote_port = 0;                // the client's end of the connection that carried it

  /// The first header of that name (case-insensitive).
  std::optional<std::string> header(std::string_view name) const;
  std::size_t header_count(std::string_view name) const;
  /// The first query parameter of that name, decoded.
  std::optional<std::string> param(std::string_view name) const;
  const FakeFormField* field(std::string_view name) const;
};

class FakeHttpServer {
 public:
  /// Listens on 127.0.0.1 at a free port.
  FakeHttpServer();
  /// The same over TLS with the server certificate of `tls`.
  explicit FakeHttpServer(const TestCertificates& tls);
  ~FakeHttpServer();
  FakeHttpServer(const FakeHttpServer&) = delete;
  FakeHttpServer& operator=(const FakeHttpServer&) = delete;

  /// "http://127.0.0.1:<port>" ("https://" over TLS)
  std::string base_url() const;
  int port() const;

  /// Every request to `path` (any method) gets `reply`.
  void on(const std::string& path, FakeHttpReply reply);
  /// Requests to `path` get these replies in turn; the last one repeats.
  void on(const std::string& path, std::vector<FakeHttpReply> replies);
  /// Requests with `method` ("GET", "POST", ...) to `path` get `reply`; before the scripts of
  /// the path alone.
  void on(const std::string& method, const std::string& path, FakeHttpReply reply);

  /// Closes a kept-alive connection once it has been idle for `idle` (1 s unless set); for the
  /// connections accepted from then on.
  void close_idle_after(std::chrono::seconds idle);

  /// Lets every held reply go, those that arrive later too.
  void release_held();
  /// Waits (at most `timeout`) until a request is held; false on time-out.
  bool wait_for_held(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  std::vector<FakeHttpRequest> requests() const;
  /// The requests with this method and path, in arrival order.
  std::vector<FakeHttpRequest> requests(std::string_view method, std::string_view path) const;
  /// How many connections have carried the requests so far.
  std::size_t connections() const;
  /// Waits (at most `timeout`) until `count` requests have arrived; false on time-out.
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  /// The time spent on the requests so far, each from its headers read to its reply made (the
  /// reading of its body included): the server's own share of its callers' waits.
  std::chrono::nanoseconds busy_time() const;

 private:
  struct State;
  FakeHttpServer(std::unique_ptr<httplib::Server> server, std::string scheme);
  std::unique_ptr<State> state_;
};

}  // namespace dunra
