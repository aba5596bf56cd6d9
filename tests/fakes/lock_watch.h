#pragma once
// Watches a mutex from a thread of its own: takes it again and again and keeps the longest wait,
// which is about the longest time anyone else held it while watched.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace dunra {

class LockWatch {
 public:
  explicit LockWatch(std::mutex& mutex)
      : thread_([this, &mutex] {
          while (!stopping_) {
            auto asked = std::chrono::steady_clock::now();
            { std::lock_guard lock(mutex); }
            auto waited = std::chrono::steady_clock::now() - asked;
            longest_ = std::max(longest_.load(), std::chrono::duration_cast<std::chrono::microseconds>(waited));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
          }
        }) {}
  ~LockWatch() { stop(); }

  /// Ends the watch; the longest wait seen.
  std::chrono::microseconds stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    return longest_;
  }

 private:
  std::atomic<bool> stopping_{false};
  std::atomic<std::chrono::microseconds> longest_{std::chrono::microseconds(0)};
  std::thread thread_;
};

}  // namespace dunra
