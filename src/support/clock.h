#pragma once
// Time as the program waits on it. Every wait goes through a Clock so that tests run in virtual
// time: a test clock advances its time at each sleep instead of sleeping.
#include <chrono>
#include <cstdint>

namespace dunra {

class Clock {
 public:
  using Duration = std::chrono::steady_clock::duration;
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~Clock() = default;
  virtual TimePoint now() = 0;
  virtual void sleep_for(Duration d) = 0;
  /// Wall-clock Unix time in whole seconds (0 before 1970).
  virtual std::int64_t unix_seconds() = 0;
};

/// The real clock.
Clock& system_clock();

}  // namespace dunra
