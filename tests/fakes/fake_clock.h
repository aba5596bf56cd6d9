#pragma once
// A Clock in virtual time: sleep_for advances the time at once and records the wait, so tests
// can check the waits (0.8 s, 2 s, 4 s, 60 ms, ...) without spending them. For code that polls
// the network, the time can be held: short sleeps then pass briefly in real time and move
// nothing, so no deadline expires while a loopback server answers. Any thread.
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "support/clock.h"

namespace dunra {

class FakeClock final : public Clock {
 public:
  explicit FakeClock(std::int64_t unix_start = 1'750'000'000) : unix_start_(unix_start) {}

  TimePoint now() override {
    std::lock_guard lock(mutex_);
    return TimePoint{} + elapsed_;
  }

  void sleep_for(Duration d) override {
    std::function<void(Duration)> hook;
    {
      std::unique_lock lock(mutex_);
      if (d < held_below_) {
        lock.unlock();
        std::this_thread::sleep_for(std::min<Duration>(d, std::chrono::milliseconds(1)));
        return;
      }
      sleeps_.push_back(d);
      if (d > Duration::zero()) elapsed_ += d;
      hook = on_sleep_;
    }
    if (hook) hook(d);
    // Lets other threads run, so a loop that polls through the clock cannot starve them.
    std::this_thread::yield();
  }

  std::int64_t unix_seconds() override {
    std::lock_guard lock(mutex_);
    auto t = unix_start_ + std::chrono::duration_cast<std::chrono::seconds>(elapsed_).count();
    return t < 0 ? 0 : t;
  }

  /// Moves the time on without recording a sleep.
  void advance(Duration d) {
    std::lock_guard lock(mutex_);
    elapsed_ += d;
  }

  /// From now on sleeps shorter than `limit` neither move the time nor count as sleeps; the
  /// test moves the time with advance().
  void hold_time_below(Duration limit) {
    std::lock_guard lock(mutex_);
    held_below_ = limit;
  }

  /// Every sleep so far, in order.
  std::vector<Duration> sleeps() {
    std::lock_guard lock(mutex_);
    return sleeps_;
  }

  /// Called after each sleep has advanced the time, outside the clock's lock (to end a polling
  /// loop, or to change the world between two polls).
  void set_on_sleep(std::function<void(Duration)> hook) {
    std::lock_guard lock(mutex_);
    on_sleep_ = std::move(hook);
  }

 private:
  std::mutex mutex_;
  std::int64_t unix_start_;
  Duration elapsed_{};
  Duration held_below_{};
  std::vector<Duration> sleeps_;
  std::function<void(Duration)> on_sleep_;
};

}  // namespace dunra
