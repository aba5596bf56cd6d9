#pragma once
// A loopback HTTP/1.1 service that answers at once: it reads each request's headers and body
// (the body into one reused buffer, unparsed) and sends the reply scripted for the path's
// longest matching prefix, on kept-alive connections. What the road then measures is the
// program's time and the loopback's, with next to nothing of a service in it (the tests' fake
// server parses and keeps every request: about 1.5 ms of its own on an upload). Threads of its
// own; ended by the destructor.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "loopback_acceptor.h"
#include "support/unicode.h"

namespace dunra {

class InstantService {
 public:
  /// Replies `json` with status 200 to each request whose path starts with the key.
  explicit InstantService(std::map<std::string, std::string> json_by_path_prefix)
      : replies_(std::move(json_by_path_prefix)),
        acceptor_("instant service", [this](int fd) { connections_.emplace_back([this, fd] { serve(fd); }); }) {}

  ~InstantService() {
    acceptor_.stop();
    for (auto& connection : connections_) connection.join();
  }
  InstantService(const InstantService&) = delete;
  InstantService& operator=(const InstantService&) = delete;

  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(acceptor_.port()); }

 private:
  // Requests one after another until the client closes the connection.
  void serve(int fd) {
    std::vector<char> chunk(256 * 1024);
    std::string pending;  // read, not yet taken: the start of the next request
    for (;;) {
      std::size_t end;
      while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
        ssize_t n = read(fd, chunk.data(), chunk.size());
        if (n <= 0) return;
        pending.append(chunk.data(), static_cast<std::size_t>(n));
      }
      const std::string head = pending.substr(0, end + 4);
      pending.erase(0, head.size());
      // The body is read and dropped.
      std::size_t left = content_length(head);
      std::size_t taken = std::min(left, pending.size());
      pending.erase(0, taken);
      left -= taken;
      while (left > 0) {
        ssize_t n = read(fd, chunk.data(), chunk.size());
        if (n <= 0) return;
        auto got = static_cast<std::size_t>(n);
        if (got > left) pending.assign(chunk.data() + left, got - left);
        left -= std::min(left, got);
      }
      std::string reply = reply_to(path_of(head));
      if (send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(reply.size())) return;
    }
  }

  static std::string_view path_of(std::string_view head) {
    std::size_t start = head.find(' ') + 1;
    return head.substr(start, head.find(' ', start) - start);
  }

  static std::size_t content_length(std::string_view head) {
    constexpr std::string_view kName = "\r\ncontent-length:";
    const std::string lower = unicode::ascii_lower(head);
    const std::size_t at = lower.find(kName);
    return at == std::string::npos ? 0 : std::strtoul(lower.c_str() + at + kName.size(), nullptr, 10);
  }

  std::string reply_to(std::string_view path) const {
    std::string_view body = R"({"error":"not scripted"})";
    std::size_t matched = 0;
    for (const auto& [prefix, json] : replies_) {
      if (path.starts_with(prefix) && prefix.size() >= matched) {
        body = json;
        matched = prefix.size();
      }
    }
    return "HTTP/1.1 " + std::string(matched ? "200 OK" : "404 Not Found") +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           std::string(body);
  }

  std::map<std::string, std::string> replies_;
  std::vector<std::thread> connections_;  // added on the acceptor's thread only
  LoopbackAcceptor acceptor_;              // last: it hands connections to the members above
};

}  // namespace dunra
