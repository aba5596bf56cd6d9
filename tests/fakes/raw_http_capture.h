#pragma once
// A one-request loopback server that keeps the request head exactly as it came over the wire
// (header order, blanks at the ends of values, empty values), which a parsing server loses.
// It answers 200 with "{}" and closes. Bounded waits: a test never hangs on it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <string>
#include <vector>

namespace dunra {

class RawHttpCapture {
 public:
  RawHttpCapture() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(listener_, 1);
    socklen_t len = sizeof addr;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    head_ = std::async(std::launch::async, [this] { return serve_one(); });
  }
  ~RawHttpCapture() {
    if (head_.valid()) head_.wait();
    close(listener_);
  }
  RawHttpCapture(const RawHttpCapture&) = delete;
  RawHttpCapture& operator=(const RawHttpCapture&) = delete;

  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  /// The request line and header lines, without their CRLF; empty when none came in 10 s.
  std::vector<std::string> head_lines() {
    std::string head = head_.get();
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = head.find("\r\n", start)) != std::string::npos; start = end + 2) {
      if (end == start) break;
      lines.push_back(head.substr(start, end - start));
    }
    return lines;
  }

 private:
  static bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 10'000) == 1;
  }
  std::string serve_one() {
    if (!readable(listener_)) return {};
    int conn = accept(listener_, nullptr, nullptr);
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos && readable(conn)) {
      ssize_t n = recv(conn, buf, sizeof buf, 0);
      if (n <= 0) break;
      head.append(buf, static_cast<std::size_t>(n));
    }
    const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
    send(conn, reply, sizeof reply - 1, MSG_NOSIGNAL);
    close(conn);
    return head.substr(0, head.find("\r\n\r\n") + 2);
  }

  int listener_ = -1;
  int port_ = 0;
  std::future<std::string> head_;
};

}  // namespace dunra
