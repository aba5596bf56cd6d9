#include "fakes/fake_live_server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <condition_variable>
#include <array>
#include <deque>
#include <mutex>
#include <thread>

namespace dunra {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

std::optional<std::string> LiveConnectionRecord::start_message() const {
  for (const auto& f : frames)
    if (!f.binary) return f.data;
  return std::nullopt;
}

std::vector<std::string> LiveConnectionRecord::audio() const {
  std::vector<std::string> out;
  for (const auto& f : frames)
    if (f.binary) out.push_back(f.data);
  return out;
}

bool LiveConnectionRecord::ended() const {
  bool started = false;
  for (const auto& f : frames) {
    if (f.binary) continue;
    if (started && f.data.empty()) return true;
    started = true;
  }
  return false;
}

namespace {
class Session;
}

struct FakeLiveServer::State {
  asio::io_context io;
  asio::ssl::context tls{asio::ssl::context::tls_server};
  tcp::acceptor acceptor{io};
  std::thread thread;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::vector<LiveConnectionRecord> records;
  std::vector<LiveConnectionScript> scripts{LiveConnectionScript{}};
  std::weak_ptr<Session> newest;

  template <class Change>
  void record(std::size_t index, Change change) {
    {
      std::lock_guard lock(mutex);
      change(records[index]);
    }
    changed.notify_all();
  }

  void accept();
};

namespace {

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(FakeLiveServer::State& state, tcp::socket socket, LiveConnectionScript script, std::size_t index)
      : state_(state), ws_(std::move(socket), state.tls), script_(std::move(script)), index_(index) {}

  void start() {
    ws_.next_layer().async_handshake(asio::ssl::stream_base::server, [self = shared_from_this()](beast::error_code ec) {
      if (!ec) self->read_upgrade();
    });
  }

  void queue(LiveReply reply) {
    outbox_.push_back(std::move(reply));
    if (outbox_.size() == 1) write_next();
  }

 private:
  void read_upgrade() {
    bhttp::async_read(ws_.next_layer(), buffer_, request_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (!ec) self->on_upgrade();
    });
  }

  void on_upgrade() {
    state_.record(index_, [&](LiveConnectionRecord& r) {
      r.target = std::string(request_.target());
      if (auto it = request_.find(bhttp::field::authorization); it != request_.end()) r.authorization = std::string(it->value());
    });
    if (script_.refuse) return refuse();
    if (script_.never_upgrade) return stay_silent();
    ws_.control_callback([this](websocket::frame_type kind, beast::string_view) {
      if (kind == websocket::frame_type::ping) state_.record(index_, [](LiveConnectionRecord& r) { ++r.pings; });
    });
    ws_.async_accept(request_, [self = shared_from_this()](beast::error_code ec) {
      if (ec) return;
      self->state_.record(self->index_, [](LiveConnectionRecord& r) { r.upgraded = true; });
      self->read();
    });
  }

  // Holds the connection open, reading whatever comes, answering nothing.
  void stay_silent() {
    ws_.next_layer().async_read_some(asio::buffer(silence_), [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (!ec) self->stay_silent();
    });
  }

  void refuse() {
    auto reply = std::make_shared<bhttp::response<bhttp::string_body>>(static_cast<bhttp::status>(script_.refuse), 11);
    reply->body() = "invalid api key";
    reply->prepare_payload();
    bhttp::async_write(ws_.next_layer(), *reply, [self = shared_from_this(), reply](beast::error_code, std::size_t) {
      beast::error_code ignored;
      beast::get_lowest_layer(self->ws_).close(ignored);
    });
  }

  void read() {
    frame_.clear();
    ws_.async_read(frame_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (!ec) self->on_frame();
    });
  }

  void on_frame() {
    LiveFrame frame{ws_.got_binary(), beast::buffers_to_string(frame_.data())};
    state_.record(index_, [&](LiveConnectionRecord& r) { r.frames.push_back(frame); });
    if (frame.binary) {
      ++audio_frames_;
      for (const auto& [n, reply] : script_.after_frames)
        if (n == audio_frames_) queue(reply);
      if (script_.drop_after_frames == audio_frames_) {
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).close(ignored);
        return;
      }
    } else if (!started_) {
      started_ = true;
      for (const auto& reply : script_.on_start) queue(reply);
      if (script_.stop_reading) return;
    } else if (frame.data.empty()) {
      for (const auto& reply : script_.on_end) queue(reply);
    }
    read();
  }

  void write_next() {
    ws_.binary(outbox_.front().binary);
    ws_.async_write(asio::buffer(outbox_.front().data), [self = shared_from_this()](beast::error_code ec, std::size_t) {
      self->outbox_.pop_front();
      if (!ec && !self->outbox_.empty()) self->write_next();
    });
  }

  FakeLiveServer::State& state_;
  websocket::stream<beast::ssl_stream<tcp::socket>> ws_;
  LiveConnectionScript script_;
  std::size_t index_;
  beast::flat_buffer buffer_;
  bhttp::request<bhttp::string_body> request_;
  beast::flat_buffer frame_;
  std::deque<LiveReply> outbox_;
  std::size_t audio_frames_ = 0;
  bool started_ = false;
  std::array<char, 256> silence_{};
};

}  // namespace

void FakeLiveServer::State::accept() {
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (ec) return;
    std::size_t index;
    LiveConnectionScript script;
    {
      std::lock_guard lock(mutex);
      index = records.size();
      records.emplace_back();
      script = scripts[std::min(index, scripts.size() - 1)];
    }
    auto session = std::make_shared<Session>(*this, std::move(socket), std::move(script), index);
    newest = session;
    session->start();
    accept();
  });
}

FakeLiveServer::FakeLiveServer(const TestCertificates& tls) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.tls.use_certificate_chain_file(tls.server_cert_file.string());
  s.tls.use_private_key_file(tls.server_key_file.string(), asio::ssl::context::pem);
  tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  s.acceptor.open(endpoint.protocol());
  // A small window, so that a server that stops reading soon stops the client's sends.
  s.acceptor.set_option(asio::socket_base::receive_buffer_size(4096));
  s.acceptor.bind(endpoint);
  s.acceptor.listen();
  s.accept();
  s.thread = std::thread([&s] { s.io.run(); });
}

FakeLiveServer::~FakeLiveServer() {
  state_->io.stop();
  state_->thread.join();
}

std::string FakeLiveServer::base_url() const {
  return "wss://127.0.0.1:" + std::to_string(state_->acceptor.local_endpoint().port());
}

void FakeLiveServer::script(std::vector<LiveConnectionScript> scripts) {
  std::lock_guard lock(state_->mutex);
  state_->scripts = std::move(scripts);
}

void FakeLiveServer::send(LiveReply reply) {
  asio::post(state_->io, [this, reply = std::move(reply)] {
    if (auto session = state_->newest.lock()) session->queue(reply);
  });
}

std::vector<LiveConnectionRecord> FakeLiveServer::connections() const {
  std::lock_guard lock(state_->mutex);
  return state_->records;
}

bool FakeLiveServer::wait_until(const std::function<bool(const std::vector<LiveConnectionRecord>&)>& done,
                                std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, timeout, [&] { return done(state_->records); });
}

}  // namespace dunra
