#include "capture/own_key_events.h"

#include <algorithm>
#include <chrono>

namespace dunra {

namespace {
// A registration the listener never heard (it was not running) must not swallow a later
// stroke of the user's: it lapses after this long.
constexpr auto kLapse = std::chrono::seconds(2);
}  // namespace

void OwnKeyEvents::expect(std::uint16_t code, bool down, Clock::TimePoint now) {
  std::lock_guard lock(mutex_);
  expected_.push_back({code, down, now});
}

void OwnKeyEvents::withdraw(std::uint16_t code, bool down) {
  std::lock_guard lock(mutex_);
  auto it = std::find_if(expected_.rbegin(), expected_.rend(),
                         [&](const Expected& e) { return e.code == code && e.down == down; });
  if (it != expected_.rend()) expected_.erase(std::next(it).base());
}

bool OwnKeyEvents::consume(std::uint16_t code, bool down, Clock::TimePoint now) {
  std::lock_guard lock(mutex_);
  std::erase_if(expected_, [&](const Expected& e) { return now - e.at > kLapse; });
  auto it = std::find_if(expected_.begin(), expected_.end(),
                         [&](const Expected& e) { return e.code == code && e.down == down; });
  if (it == expected_.end()) return false;
  expected_.erase(it);
  return true;
}

}  // namespace dunra
