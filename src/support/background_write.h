#pragma once
// A file write made behind its caller: the caller posts it and goes on, one thread of the
// writer's own runs it. Only the newest write not yet begun is kept, since each one writes a
// whole file as it then stands.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace dunra {

class BackgroundWrite {
 public:
  BackgroundWrite() = default;
  BackgroundWrite(const BackgroundWrite&) = delete;
  BackgroundWrite& operator=(const BackgroundWrite&) = delete;
  /// Waits for the last write posted.
  ~BackgroundWrite();

  /// Queues `write` in place of one posted earlier that has not begun.
  void post(std::function<void()> write);
  /// Returns once every write posted before the call has ended.
  void flush();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> next_;
  std::uint64_t posted_ = 0;
  std::uint64_t done_ = 0;
  bool stopping_ = false;
  std::thread thread_;  // started by the first post: an unused writer costs no thread
};

}  // namespace dunra
