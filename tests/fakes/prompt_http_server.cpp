#include "fakes/prompt_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace dunra {
namespace {

using std::chrono::milliseconds;

milliseconds time_limit(time_t sec, time_t usec) {
  return milliseconds(sec * 1000 + usec / 1000);
}

// True once `events` can be done on the socket (or it was closed or shut) within `limit`.
bool wait_on_socket(int sock, short events, milliseconds limit) {
  pollfd fd{sock, events, 0};
  int ready = 0;
  do {
    ready = ::poll(&fd, 1, static_cast<int>(limit.count()));
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
}

void address_of(int sock, bool peer, std::string& ip, int& port) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  auto* a = reinterpret_cast<sockaddr*>(&addr);
  if ((peer ? getpeername(sock, a, &len) : getsockname(sock, a, &len)) != 0) return;
  char text[INET6_ADDRSTRLEN] = {};
  if (addr.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
    inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    port = ntohs(in->sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&addr);
    inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
    port = ntohs(in6->sin6_port);
  }
  ip = text;
}

// One connection's bytes, read in large pieces (the library reads its header lines a byte at a
// time) and kept from one request to the next.
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(int sock, milliseconds read_limit, milliseconds write_limit)
      : sock_(sock), read_limit_(read_limit), write_limit_(write_limit) {}

  bool is_readable() const override { return buffered() > 0 || wait_on_socket(sock_, POLLIN, read_limit_); }
  bool is_writable() const override { return wait_on_socket(sock_, POLLOUT, write_limit_); }

  ssize_t read(char* ptr, size_t size) override {
    if (buffered() == 0) {
      if (!wait_on_socket(sock_, POLLIN, read_limit_)) return -1;
      if (size >= buffer_.size()) return ::recv(sock_, ptr, size, 0);
      ssize_t got = ::recv(sock_, buffer_.data(), buffer_.size(), 0);
      if (got <= 0) return got;
      begin_ = 0;
      end_ = static_cast<size_t>(got);
    }
    size_t n = std::min(size, buffered());
    std::memcpy(ptr, buffer_.data() + begin_, n);
    begin_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    return ::send(sock_, ptr, size, MSG_NOSIGNAL);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { address_of(sock_, true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address_of(sock_, false, ip, port); }
  socket_t socket() const override { return sock_; }

  /// Waits until the next request's first bytes are here; false when the connection ended or
  /// stayed idle for `idle`.
  bool next_request(milliseconds idle) const { return buffered() > 0 || wait_on_socket(sock_, POLLIN, idle); }

 private:
  size_t buffered() const { return end_ - begin_; }

  int sock_;
  milliseconds read_limit_, write_limit_;
  std::vector<char> buffer_ = std::vector<char>(64 * 1024);
  size_t begin_ = 0, end_ = 0;
};

}  // namespace

bool PromptHttpServer::process_and_close_socket(socket_t sock) {
  ConnectionStream stream(sock, time_limit(read_timeout_sec_, read_timeout_usec_),
                          time_limit(write_timeout_sec_, write_timeout_usec_));
  bool served = false;
  for (size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
    if (!stream.next_request(std::chrono::seconds(keep_alive_timeout_sec_))) break;
    bool closed = false;
    served = process_request(stream, left == 1, closed, nullptr);
    if (!served || closed) break;
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return served;
}

}  // namespace dunra
