// Beast lives in this one file: it compiles slowly.
#include "support/websocket.h"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "support/extra_ca.h"

namespace dunra::ws {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Deadline = std::chrono::steady_clock::time_point;

struct Address {
  std::string host;
  std::string port = "443";
  std::string target = "/";
};

std::unexpected<std::string> failure(std::string text) { return std::unexpected(std::move(text)); }

bool is_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

std::expected<Address, std::string> parse_address(std::string_view url) {
  constexpr std::string_view kScheme = "wss://";
  if (!url.starts_with(kScheme)) return failure("websocket address must begin with wss://");
  url.remove_prefix(kScheme.size());
  Address address;
  auto path = url.find_first_of("/?#");
  std::string_view authority = url.substr(0, path);
  if (path != std::string_view::npos) {
    std::string_view target = url.substr(path, url.find('#') - path);
    address.target = target.starts_with('/') ? std::string(target) : "/" + std::string(target);
  }
  std::string_view port;
  if (authority.starts_with('[')) {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return failure("websocket address has a bad host");
    address.host = authority.substr(1, close - 1);
    port = authority.substr(close + 1);
  } else {
    auto colon = authority.find(':');
    address.host = authority.substr(0, colon);
    if (colon != std::string_view::npos) port = authority.substr(colon);
  }
  if (!port.empty()) {
    if (!port.starts_with(':') || !is_digits(port.substr(1))) return failure("websocket address has a bad port");
    address.port = port.substr(1);
  }
  if (address.host.empty() || address.host.find('@') != std::string::npos) {
    return failure("websocket address has a bad host");
  }
  return address;
}

bool is_ip_address(const std::string& host) {
  beast::error_code ec;
  asio::ip::make_address(host, ec);
  return !ec;
}

// CR or LF in a header would start another one.
bool is_sendable(const std::pair<std::string, std::string>& header) {
  auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; };
  return !header.first.empty() && std::ranges::none_of(header.first, control) &&
         std::ranges::none_of(header.second, [&](char c) { return c != '\t' && control(c); });
}

std::string host_header(const Address& a) {
  std::string host = a.host.find(':') != std::string::npos ? "[" + a.host + "]" : a.host;
  return a.port == "443" ? host : host + ":" + a.port;
}

using SharedTls = std::shared_ptr<asio::ssl::context>;


// A context of each connection's own: making one is cheap, since the certificates it trusts
// are the store that every connection shares (support/extra_ca.h).
std::expected<SharedTls, std::string> client_tls() {
  auto tls = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
  if (!use_trusted_certificates(tls->native_handle())) return failure("the extra CA file cannot be read");
  return tls;
}

}  // namespace

// Named, since Connection::Impl holds a stream of it.
namespace tls_stream {

// The TLS stream under the websocket, a type of our own for the teardown below.
class TlsStream : public beast::ssl_stream<beast::tcp_stream> {
 public:
  using beast::ssl_stream<beast::tcp_stream>::ssl_stream;
};

// When a frame breaks the protocol (or is too large), Beast sends a close frame, tears the
// connection down and reports the teardown's error in place of the frame's whenever the
// teardown fails too, as TLS shutdown does while the server still sends. This client drops the
// connection after any failure anyway, so it closes the socket and lets the first error stand.
template <class Handler>
void async_teardown(beast::role_type, TlsStream& stream, Handler&& handler) {
  beast::error_code ignored;
  beast::get_lowest_layer(stream).socket().close(ignored);
  asio::post(stream.get_executor(), [handler = std::forward<Handler>(handler)]() mutable { handler(beast::error_code{}); });
}

}  // namespace tls_stream

struct Connection::Impl {
  explicit Impl(SharedTls shared_tls) : tls(std::move(shared_tls)) {}

  asio::io_context io;
  SharedTls tls;
  websocket::stream<tls_stream::TlsStream> stream{io, *tls};
  std::chrono::milliseconds send_timeout{};

  beast::flat_buffer in;
  bool reading = false;  // a read is under way or its message not yet taken
  bool read_done = false;
  beast::error_code read_result;
  std::string out;  // the frame being sent: it outlives a send that timed out
  bool sent = false;
  beast::error_code send_result;
  bool broken = false;
  bool ended = false;

  // One step of opening; its handler may still run after a time-out, so its state lives here.
  tcp::resolver resolver{io};
  tcp::resolver::results_type endpoints;
  bool step_done = false;
  beast::error_code step_result;
  websocket::response_type upgrade_reply;
  bool declined = false;  // the upgrade got a reply other than 101

  ~Impl() {
    // Pending operations end with "aborted" while this object still exists.
    beast::error_code ignored;
    beast::get_lowest_layer(stream).socket().close(ignored);
    io.restart();
    io.poll();
  }

  /// Runs the network work until `done` holds; false when the deadline came first.
  bool run_until(const bool& done, Deadline deadline) {
    while (!done) {
      if (io.stopped()) io.restart();
      if (io.run_one_until(deadline) == 0 && std::chrono::steady_clock::now() >= deadline) return done;
    }
    return true;
  }

  std::expected<void, std::string> step(Deadline deadline, auto start) {
    step_done = false;
    step_result = {};
    start([this](beast::error_code e, auto&&...) {
      step_result = e;
      step_done = true;
    });
    if (!run_until(step_done, deadline)) return failure("connect timed out");
    if (step_result) return failure(step_result.message());
    return {};
  }

  std::expected<void, std::string> connect(const Address& address, const Options& options) {
    const Deadline deadline = std::chrono::steady_clock::now() + options.connect_timeout;
    if (!std::ranges::all_of(options.headers, is_sendable)) return failure("a header holds a control character");
    // The stream's own SSL object was made with the shared context: what is checked is set on it.
    stream.next_layer().set_verify_mode(asio::ssl::verify_peer);

    SSL* ssl = stream.next_layer().native_handle();
    X509_VERIFY_PARAM* verify = SSL_get0_param(ssl);
    X509_VERIFY_PARAM_set_hostflags(verify, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (is_ip_address(address.host)) {
      X509_VERIFY_PARAM_set1_ip_asc(verify, address.host.c_str());
    } else {
      X509_VERIFY_PARAM_set1_host(verify, address.host.c_str(), 0);
      SSL_set_tlsext_host_name(ssl, address.host.c_str());
    }

    auto resolved = step(deadline, [&](auto done) {
      resolver.async_resolve(address.host, address.port, [this, done](beast::error_code e, auto results) {
        endpoints = std::move(results);
        done(e);
      });
    });
    if (!resolved) return resolved;
    auto connected = step(deadline, [&](auto done) { beast::get_lowest_layer(stream).async_connect(endpoints, done); });
    if (!connected) return connected;
    // Small frames (the end of the audio) go out at once instead of waiting for the last ACK.
    beast::error_code no_delay_failed;
    beast::get_lowest_layer(stream).socket().set_option(tcp::no_delay(true), no_delay_failed);
    auto secured =
        step(deadline, [&](auto done) { stream.next_layer().async_handshake(asio::ssl::stream_base::client, done); });
    if (!secured) return secured;
    stream.set_option(websocket::stream_base::decorator([headers = options.headers](websocket::request_type& request) {
      for (const auto& [name, value] : headers) request.set(name, value);
    }));
    auto upgraded = step(deadline, [&](auto done) {
      stream.async_handshake(upgrade_reply, host_header(address), address.target, done);
    });
    declined = step_result == websocket::error::upgrade_declined;
    if (declined) return failure(upgraded.error() + " (HTTP " + std::to_string(refused_status()) + ")");
    return upgraded;
  }

  int refused_status() const { return declined ? static_cast<int>(upgrade_reply.result_int()) : 0; }

  Sent send(auto start) {
    if (broken) return failure("the connection is broken");
    sent = false;
    start([this](beast::error_code e, std::size_t = 0) {
      send_result = e;
      sent = true;
    });
    if (!run_until(sent, std::chrono::steady_clock::now() + send_timeout)) {
      broken = true;
      beast::error_code ignored;
      beast::get_lowest_layer(stream).socket().close(ignored);
      return failure("send timed out");
    }
    if (send_result) {
      broken = true;
      return failure(send_result.message());
    }
    return {};
  }

  Sent send_message(std::string_view bytes, bool text) {
    out.assign(bytes);
    stream.text(text);
    return send([this](auto done) { stream.async_write(asio::buffer(out), std::move(done)); });
  }

  void start_read() {
    if (reading) return;
    reading = true;
    read_done = false;
    in.clear();
    stream.async_read(in, [this](beast::error_code e, std::size_t) {
      read_result = e;
      read_done = true;
    });
  }

  bool wait_for_message(std::chrono::steady_clock::duration timeout) {
    if (ended || broken) return true;
    start_read();
    return run_until(read_done, std::chrono::steady_clock::now() + timeout);
  }

  Incoming receive() {
    if (ended || broken) return {Incoming::Kind::Error, "the connection has ended"};
    start_read();
    if (io.stopped()) io.restart();
    io.poll();
    if (!read_done) return {};
    reading = false;
    beast::error_code e = read_result;
    if (!e) {
      return {stream.got_text() ? Incoming::Kind::Text : Incoming::Kind::Binary, beast::buffers_to_string(in.data())};
    }
    ended = true;
    if (e == websocket::error::closed) return {Incoming::Kind::Close, {}};
    if (e == asio::error::eof || e == asio::ssl::error::stream_truncated) return {Incoming::Kind::End, {}};
    return {Incoming::Kind::Error, e.message()};
  }
};

std::expected<Connection, OpenFailure> Connection::open(std::string_view url, const Options& options) {
  auto address = parse_address(url);
  if (!address) return std::unexpected(OpenFailure{address.error()});
  auto tls = client_tls();
  if (!tls) return std::unexpected(OpenFailure{tls.error()});
  auto impl = std::make_unique<Impl>(std::move(*tls));
  impl->send_timeout = options.send_timeout;
  if (auto connected = impl->connect(*address, options); !connected) {
    return std::unexpected(OpenFailure{connected.error(), impl->refused_status()});
  }
  return Connection(std::move(impl));
}

Connection::Connection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Connection::Connection(Connection&&) noexcept = default;
Connection& Connection::operator=(Connection&&) noexcept = default;
Connection::~Connection() = default;

Sent Connection::send_text(std::string_view text) { return impl_->send_message(text, true); }
Sent Connection::send_binary(std::string_view bytes) { return impl_->send_message(bytes, false); }
Sent Connection::send_ping() {
  return impl_->send([this](auto done) { impl_->stream.async_ping({}, std::move(done)); });
}
Incoming Connection::receive() { return impl_->receive(); }
bool Connection::wait_for_message(std::chrono::steady_clock::duration timeout) {
  return impl_->wait_for_message(timeout);
}

}  // namespace dunra::ws
