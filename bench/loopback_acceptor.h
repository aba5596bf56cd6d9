#pragma once
// The listening half of the benchmarks' loopback servers: a socket on 127.0.0.1 at a port of the
// system's choosing whose connections are handed, sending at once, to the owner on a thread of
// its own. `stop` shuts down every socket it accepted or was told of, so that the owner's threads
// on them end and can be joined; the destructor closes them.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace dunra {

inline sockaddr_in loopback_address(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  return addr;
}

inline void send_at_once(int fd) {
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

class LoopbackAcceptor {
 public:
  /// `accepted` runs on the acceptor's thread for each new connection.
  LoopbackAcceptor(const std::string& who, std::function<void(int fd)> accepted) : accepted_(std::move(accepted)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = loopback_address(0);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener_, 16) != 0) {
      close(listener_);
      throw std::runtime_error(who + ": cannot listen");
    }
    socklen_t len = sizeof addr;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { accept_loop(); });
  }

  ~LoopbackAcceptor() {
    stop();
    for (int fd : sockets_) close(fd);
    close(listener_);
  }
  LoopbackAcceptor(const LoopbackAcceptor&) = delete;
  LoopbackAcceptor& operator=(const LoopbackAcceptor&) = delete;

  int port() const { return port_; }

  /// Another socket to shut down and close with the accepted ones.
  void track(int fd) {
    std::lock_guard lock(mutex_);
    sockets_.push_back(fd);
    if (stopping_) shutdown(fd, SHUT_RDWR);
  }

  /// No connection is accepted after it returns, and every socket is shut down.
  void stop() {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      stopping_ = true;
      for (int fd : sockets_) shutdown(fd, SHUT_RDWR);
    }
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
  }

 private:
  void accept_loop() {
    for (;;) {
      int fd = accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      send_at_once(fd);
      track(fd);
      accepted_(fd);
    }
  }

  std::function<void(int)> accepted_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  bool stopping_ = false;
  std::vector<int> sockets_;
};

}  // namespace dunra
