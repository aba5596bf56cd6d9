#include "fakes/fake_http_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <csignal>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "fakes/prompt_http_server.h"

namespace dunra {

namespace {

constexpr auto kLongestHang = std::chrono::minutes(1);

// When the request that the library's thread reads has had its headers read.
thread_local std::chrono::steady_clock::time_point headers_read;

bool same_name(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y)); });
}

int socket_port(int fd, bool peer) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  int rc = peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len)
                : getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  if (rc != 0 || addr.sin_family != AF_INET) return -1;
  return ntohs(addr.sin_port);
}

// cpp-httplib does not hand its socket to a handler; the connection is found by its two ports,
// every connection accepted on `local_port` when `remote_port` is unset. shutdown (not close)
// leaves the descriptor to the library, so it cannot be reused under it.
void shut_connections(int local_port, std::optional<int> remote_port) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    int fd = 0;
    try {
      fd = std::stoi(entry.path().filename().string());
    } catch (const std::exception&) {
      continue;
    }
    if (socket_port(fd, false) != local_port) continue;
    int peer = socket_port(fd, true);
    if (peer <= 0 || (remote_port && peer != *remote_port)) continue;
    ::shutdown(fd, SHUT_RDWR);
    if (remote_port) return;
  }
}

FakeHttpRequest record(const httplib::Request& req) {
  FakeHttpRequest r;
  r.method = req.method;
  r.path = req.path;
  r.target = req.target;
  if (auto q = req.target.find('?'); q != std::string::npos) r.query = req.target.substr(q + 1);
  for (const auto& [name, value] : req.params) r.params.emplace_back(name, value);
  for (const auto& [name, value] : req.headers) r.headers.emplace_back(name, value);
  r.body = req.body;
  r.remote_port = req.remote_port;
  // The library keeps the parts in a map by name; the body keeps their order.
  for (const auto& [name, part] : req.files) r.fields.push_back({part.name, part.content, part.filename, part.content_type});
  std::ranges::sort(r.fields, {}, [&](const FakeFormField& f) {
    return req.body.find("name=\"" + f.name + "\"");
  });
  return r;
}

}  // namespace

std::optional<std::string> FakeHttpRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (same_name(n, name)) return v;
  return std::nullopt;
}

std::size_t FakeHttpRequest::header_count(std::string_view name) const {
  return std::ranges::count_if(headers, [&](const auto& h) { return same_name(h.first, name); });
}

std::optional<std::string> FakeHttpRequest::param(std::string_view name) const {
  for (const auto& [n, v] : params)
    if (n == name) return v;
  return std::nullopt;
}

const FakeFormField* FakeHttpRequest::field(std::string_view name) const {
  for (const auto& f : fields)
    if (f.name == name) return &f;
  return nullptr;
}

struct FakeHttpServer::State {
  std::unique_ptr<httplib::Server> server;
  std::string scheme;
  std::thread listener;
  int port = 0;
  static constexpr size_t kChunk = 1000;
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  bool stopping = false;
  bool released = false;
  int holding = 0;
  std::map<std::string, std::vector<FakeHttpReply>> scripts;  // by path, or by "METHOD path"
  std::vector<FakeHttpRequest> requests;
  std::chrono::nanoseconds busy{0};

  // Counts the time from the request's headers to the end of its handling.
  struct Busy {
    State& state;
    ~Busy() {
      std::lock_guard lock(state.mutex);
      state.busy += std::chrono::steady_clock::now() - headers_read;
    }
  };

  FakeHttpReply next_reply(const std::string& method, const std::string& path) {
    auto it = scripts.find(method + " " + path);
    if (it == scripts.end()) it = scripts.find(path);
    if (it == scripts.end() || it->second.empty()) return FakeHttpReply::text(404, "not scripted");
    FakeHttpReply reply = it->second.front();
    if (it->second.size() > 1) it->second.erase(it->second.begin());
    return reply;
  }

  void handle(const httplib::Request& req, httplib::Response& res) {
    Busy busy_until_answered{*this};
    FakeHttpReply reply;
    {
      std::unique_lock lock(mutex);
      requests.push_back(record(req));
      reply = next_reply(req.method, req.path);
      if (reply.action == FakeHttpReply::Action::Hold) ++holding;
      changed.notify_all();
      if (reply.action == FakeHttpReply::Action::Hold) {
        changed.wait_for(lock, kLongestHang, [&] { return stopping || released; });
        --holding;
      }
      auto wait = reply.action == FakeHttpReply::Action::Hang ? kLongestHang : reply.delay;
      changed.wait_for(lock, wait, [&] { return stopping; });
    }
    if (reply.action == FakeHttpReply::Action::Hang || reply.action == FakeHttpReply::Action::Close) {
      shut_connections(req.local_port, req.remote_port);
      return;
    }
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);
    if (!reply.chunked) {
      res.set_content(reply.body, reply.content_type);
      return;
    }
    res.set_chunked_content_provider(reply.content_type, [body = reply.body](size_t offset, httplib::DataSink& sink) {
      if (offset < body.size()) sink.write(body.data() + offset, std::min<size_t>(kChunk, body.size() - offset));
      else sink.done();
      return true;
    });
  }
};

FakeHttpServer::FakeHttpServer() : FakeHttpServer(std::make_unique<PromptHttpServer>(), "http") {}

FakeHttpServer::FakeHttpServer(const TestCertificates& tls)
    : FakeHttpServer(std::make_unique<httplib::SSLServer>(tls.server_cert_file.c_str(), tls.server_key_file.c_str()),
                     "https") {}

FakeHttpServer::FakeHttpServer(std::unique_ptr<httplib::Server> server_, std::string scheme)
    : state_(std::make_unique<State>()) {
  // The library writes without MSG_NOSIGNAL: a client that has gone away must not end the tests.
  std::signal(SIGPIPE, SIG_IGN);
  if (!server_->is_valid()) throw std::runtime_error("fake HTTP server: cannot set up");
  state_->server = std::move(server_);
  state_->scheme = std::move(scheme);
  auto& server = *state_->server;
  auto handler = [state = state_.get()](const httplib::Request& req, httplib::Response& res) { state->handle(req, res); };
  server.Get(".*", handler).Post(".*", handler).Put(".*", handler).Patch(".*", handler).Delete(".*", handler);
  server.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
    headers_read = std::chrono::steady_clock::now();
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server.set_keep_alive_timeout(1);
  server.set_keep_alive_max_count(1000);  // as real services: a kept connection serves many requests
  server.set_tcp_nodelay(true);  // as real services answer: no reply held back for an acknowledgement
  state_->port = server.bind_to_any_port("127.0.0.1");
  if (state_->port <= 0) throw std::runtime_error("fake HTTP server: cannot bind to 127.0.0.1");
  state_->listener = std::thread([&server] { server.listen_after_bind(); });
  // stop() is lost when it comes before the loop runs.
  for (int i = 0; i < 5000 && !server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeHttpServer::~FakeHttpServer() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    state_->changed.notify_all();
  }
  state_->server->stop();
  // The library would wait out the keep-alive time of the connections clients keep open.
  shut_connections(state_->port, std::nullopt);
  state_->listener.join();
}

std::string FakeHttpServer::base_url() const {
  return state_->scheme + "://127.0.0.1:" + std::to_string(state_->port);
}

int FakeHttpServer::port() const { return state_->port; }

void FakeHttpServer::on(const std::string& path, FakeHttpReply reply) { on(path, std::vector{std::move(reply)}); }

void FakeHttpServer::on(const std::string& path, std::vector<FakeHttpReply> replies) {
  std::lock_guard lock(state_->mutex);
  state_->scripts[path] = std::move(replies);
}

void FakeHttpServer::on(const std::string& method, const std::string& path, FakeHttpReply reply) {
  on(method + " " + path, std::move(reply));
}

void FakeHttpServer::close_idle_after(std::chrono::seconds idle) {
  state_->server->set_keep_alive_timeout(static_cast<time_t>(idle.count()));
}

void FakeHttpServer::release_held() {
  std::lock_guard lock(state_->mutex);
  state_->released = true;
  state_->changed.notify_all();
}

bool FakeHttpServer::wait_for_held(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, timeout, [&] { return state_->holding > 0; });
}

std::vector<FakeHttpRequest> FakeHttpServer::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

std::vector<FakeHttpRequest> FakeHttpServer::requests(std::string_view method, std::string_view path) const {
  std::vector<FakeHttpRequest> out;
  for (auto& r : requests()) {
    if (r.method == method && r.path == path) out.push_back(std::move(r));
  }
  return out;
}

std::size_t FakeHttpServer::connections() const {
  std::set<int> ports;
  for (const auto& r : requests()) ports.insert(r.remote_port);
  return ports.size();
}

std::chrono::nanoseconds FakeHttpServer::busy_time() const {
  std::lock_guard lock(state_->mutex);
  return state_->busy;
}

bool FakeHttpServer::wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, timeout, [&] { return state_->requests.size() >= count; });
}

}  // namespace dunra
