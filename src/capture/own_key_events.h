#pragma once
// The key events the program is about to type itself. The injector's caller registers each one
// just before posting it; the key listener drops an event that matches a registration, using
// the registration up. X11 events carry no mark of their sender, so this is what tells our
// strokes from the user's (or another program's). Any thread.
#include <cstdint>
#include <mutex>
#include <vector>

#include "support/clock.h"

namespace dunra {

class OwnKeyEvents {
 public:
  /// Registers the event `code` pressed (`down`) or released, about to be posted at `now`.
  void expect(std::uint16_t code, bool down, Clock::TimePoint now);
  /// Takes back the latest matching registration (its post failed).
  void withdraw(std::uint16_t code, bool down);
  /// True, using the registration up, when the event heard at `now` is one of ours.
  bool consume(std::uint16_t code, bool down, Clock::TimePoint now);

 private:
  struct Expected {
    std::uint16_t code;
    bool down;
    Clock::TimePoint at;
  };
  std::mutex mutex_;
  std::vector<Expected> expected_;
};

inline OwnKeyEvents OWN_KEY_EVENTS;

}  // namespace dunra
