#pragma once
// A TCP proxy on 127.0.0.1 that holds every chunk for half a round trip in each direction, in
// front of a loopback server: a network that is not loopback, for the benchmarks. Chunks keep
// their order; an end of stream passes on after the same delay. Threads of its own; ended by the
// destructor.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loopback_acceptor.h"

namespace dunra {

class DelayProxy {
 public:
  DelayProxy(int target_port, std::chrono::milliseconds round_trip)
      : target_port_(target_port), one_way_(round_trip / 2), acceptor_("delay proxy", [this](int client) {
          connect_to_target(client);
        }) {}

  ~DelayProxy() {
    acceptor_.stop();
    for (auto& pump : pumps_) pump->join();
  }
  DelayProxy(const DelayProxy&) = delete;
  DelayProxy& operator=(const DelayProxy&) = delete;

  int port() const { return acceptor_.port(); }

 private:
  using Clock = std::chrono::steady_clock;

  // One direction of one connection: a reader that stamps each chunk with its time to go, and
  // a writer that sends it then.
  class Pump {
   public:
    /// Nothing read from `from` leaves before `not_before` plus the delay.
    Pump(int from, int to, Clock::duration delay, Clock::time_point not_before)
        : from_(from), to_(to), delay_(delay), not_before_(not_before) {
      writer_ = std::thread([this] { write_loop(); });
      reader_ = std::thread([this] { read_loop(); });
    }
    void join() {
      reader_.join();
      writer_.join();
    }

   private:
    struct Chunk {
      Clock::time_point due;
      std::string bytes;  // empty: the end of the stream
    };

    void read_loop() {
      char buffer[64 * 1024];
      for (;;) {
        ssize_t n = read(from_, buffer, sizeof buffer);
        std::lock_guard lock(mutex_);
        queue_.push_back({std::max(Clock::now(), not_before_) + delay_, n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : ""});
        changed_.notify_one();
        if (n <= 0) return;
      }
    }

    void write_loop() {
      for (;;) {
        Chunk chunk;
        {
          std::unique_lock lock(mutex_);
          changed_.wait(lock, [&] { return !queue_.empty(); });
          chunk = std::move(queue_.front());
          queue_.pop_front();
        }
        std::this_thread::sleep_until(chunk.due);
        if (chunk.bytes.empty() || !send_all(chunk.bytes)) {
          shutdown(to_, SHUT_WR);
          return;
        }
      }
    }

    bool send_all(const std::string& bytes) {
      for (std::size_t sent = 0; sent < bytes.size();) {
        ssize_t n = send(to_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
      }
      return true;
    }

    int from_, to_;
    Clock::duration delay_;
    Clock::time_point not_before_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Chunk> queue_;
    std::thread writer_, reader_;
  };

  void connect_to_target(int client) {
    int server = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in target = loopback_address(target_port_);
    // The kernel finished the client's handshake at once; on a real network its first bytes
    // could leave only after a round trip, so they are held for it.
    const auto connected = Clock::now() + 2 * one_way_;
    if (connect(server, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
      shutdown(client, SHUT_RDWR);
      close(server);
      return;
    }
    send_at_once(server);
    acceptor_.track(server);
    pumps_.push_back(std::make_unique<Pump>(client, server, one_way_, connected));
    pumps_.push_back(std::make_unique<Pump>(server, client, one_way_, Clock::now()));
  }

  int target_port_;
  Clock::duration one_way_;
  std::vector<std::unique_ptr<Pump>> pumps_;  // added on the acceptor's thread only
  LoopbackAcceptor acceptor_;                 // last: it hands connections to the members above
};

}  // namespace dunra
