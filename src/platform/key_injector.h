#pragma once
// Synthetic key strokes typed for the user into the focused application. open() and the
// event source it returns may be used from any thread except the main thread; one event source
// serves one chord on one thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/route_note.h"
#include "support/result.h"

namespace dunra {

// A key event made ready to post.
struct SyntheticKey {
  std::uint32_t native = 0;   // the platform's own key number
  std::uint16_t heard_as = 0; // the listener key code the keyboard source will report for it
  bool down = false;
};

class KeyEventSource {
 public:
  virtual ~KeyEventSource() = default;
  /// Makes the event for listener key code `key` (55 stands for the command modifier, on Linux
  /// Control) pressed or released; `command_flag` asks for the command modifier's flag alone on
  /// platforms whose events carry flags. None when the key cannot be typed.
  virtual std::optional<SyntheticKey> create(std::uint16_t key, bool down, bool command_flag) = 0;
  /// Posts the event to the system's input stream. False when it could not be sent.
  virtual bool post(const SyntheticKey& key) = 0;
  /// The releases of the modifier keys held at this moment, ready to post before a chord so that
  /// the user's Shift or Alt does not join it. Empty where a chord's events carry their own
  /// flags, and when the state cannot be read.
  virtual std::vector<SyntheticKey> held_modifier_releases() = 0;
};

class KeyInjector {
 public:
  virtual ~KeyInjector() = default;
  /// A new event source, closed when it is destroyed. Fails, with the reason, when the system
  /// cannot give one.
  virtual Result<std::unique_ptr<KeyEventSource>> open() = 0;
  /// None where the program can type the paste chords; else why it cannot, for the pages.
  virtual std::optional<RouteNote> chord_route_missing() const { return std::nullopt; }
};

}  // namespace dunra
