#pragma once
// A websocket client over TLS (RFC 6455 on OpenSSL): server name indication and host-name
// verification always on, the system's CA certificates and the extra ones of support/extra_ca.h.
// It answers the server's pings itself and never sends a close frame; dropping it drops the
// connection. One thread uses a connection at a time: every call runs its network work on the
// calling thread, and receive() never waits. Small frames are sent at once (no Nagle delay).
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dunra::ws {

struct Options {
  std::vector<std::pair<std::string, std::string>> headers;  // added to the upgrade request
  std::chrono::milliseconds connect_timeout{10'000};          // name lookup to the upgrade reply
  std::chrono::milliseconds send_timeout{5'000};              // one frame
};

/// What receive() found.
struct Incoming {
  enum class Kind {
    Nothing,  // no whole message has arrived yet
    Text,
    Binary,
    Close,  // the server's close frame
    End,    // the connection ended without a close frame
    Error,  // `data` holds the error text
  };
  Kind kind = Kind::Nothing;
  std::string data;
};

using Sent = std::expected<void, std::string>;

/// Why opening failed: the error text, and the HTTP status when the server refused the upgrade.
struct OpenFailure {
  std::string text;
  int status = 0;  // 0 unless the upgrade got a reply other than 101
};

class Connection {
 public:
  /// Opens "wss://host[:port]/path[?query]" and completes the opening handshake. Fails on a bad
  /// address, no connection, a certificate that does not verify for the host, a refused upgrade
  /// (its status in the failure), or when it all takes longer than options.connect_timeout.
  static std::expected<Connection, OpenFailure> open(std::string_view url, const Options& options);

  Connection(Connection&&) noexcept;
  Connection& operator=(Connection&&) noexcept;
  ~Connection();

  /// Each sends one frame. A send that does not finish within the send time-out fails, and the
  /// connection is then broken: every later call fails.
  Sent send_text(std::string_view text);
  Sent send_binary(std::string_view bytes);
  Sent send_ping();

  /// The next whole message when one has arrived, else Nothing. After Close, End or Error
  /// nothing more comes; an Error holds what failed the connection, not its teardown.
  Incoming receive();
  /// Waits at most `timeout` for the next whole message (or the end of the connection), which
  /// receive() then returns; false when none came in time.
  bool wait_for_message(std::chrono::steady_clock::duration timeout);

 private:
  struct Impl;
  explicit Connection(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace dunra::ws
