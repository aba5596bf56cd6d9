#pragma once
// A Runtime for tests: every task and blocking job runs on a thread of its own; drain() (and the
// destructor) waits until all of them, including those they spawned, have finished. It counts
// what went to each pool. Any thread; drain() not from one of its own jobs.
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "support/runtime.h"

namespace dunra {

class InlineRuntime final : public Runtime {
 public:
  InlineRuntime() = default;
  ~InlineRuntime() override { drain(); }
  InlineRuntime(const InlineRuntime&) = delete;
  InlineRuntime& operator=(const InlineRuntime&) = delete;

  void spawn(std::function<void()> task) override {
    ++spawned_;
    start(std::move(task));
  }
  void spawn_blocking(std::function<void()> work) override {
    ++spawned_blocking_;
    start(std::move(work));
  }

  /// Waits until every job spawned so far, and every job they spawned, has finished.
  void drain() {
    for (;;) {
      std::vector<std::thread> running;
      {
        std::lock_guard lock(mutex_);
        running.swap(threads_);
      }
      if (running.empty()) return;
      for (auto& t : running) t.join();
    }
  }

  int spawned() const { return spawned_; }
  int spawned_blocking() const { return spawned_blocking_; }

 private:
  void start(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    threads_.emplace_back(std::move(job));
  }

  std::mutex mutex_;
  std::vector<std::thread> threads_;
  std::atomic<int> spawned_{0};
  std::atomic<int> spawned_blocking_{0};
};

}  // namespace dunra
