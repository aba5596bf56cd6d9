#pragma once
// A Clock in virtual time for code that waits on the network: short sleeps (the polls of a loop
// waiting for a reply) pass in real time, briefly, without moving the time, so that nothing
// expires while the loopback server answers; longer sleeps (back-offs) move the time at once
// and are recorded. The test moves the time with advance(). Any thread.
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "support/clock.h"

namespace dunra {

class HeldClock final : public Clock {
 public:
  static constexpr std::chrono::milliseconds kPollLimit{50};

  TimePoint now() override {
    std::lock_guard lock(mutex_);
    return TimePoint{} + std::chrono::hours(1) + elapsed_;
  }

  void sleep_for(Duration d) override {
    if (d < kPollLimit) {
      std::this_thread::sleep_for(std::min<Duration>(d, std::chrono::milliseconds(1)));
      return;
    }
    std::lock_guard lock(mutex_);
    sleeps_.push_back(d);
    elapsed_ += d;
  }

  std::int64_t unix_seconds() override { return 1'750'000'000; }

  void advance(Duration d) {
    std::lock_guard lock(mutex_);
    elapsed_ += d;
  }

  /// The sleeps that moved the time, in order.
  std::vector<Duration> sleeps() {
    std::lock_guard lock(mutex_);
    return sleeps_;
  }

 private:
  std::mutex mutex_;
  Duration elapsed_{};
  std::vector<Duration> sleeps_;
};

}  // namespace dunra
