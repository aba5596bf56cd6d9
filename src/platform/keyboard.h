#pragma once
// The global keyboard: every key press and release of the user's session, whichever window has
// the focus, in listener key codes (the macOS virtual key numbering, which the key-code table
// maps). One listener thread calls run(); the permission methods may be called from any thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/route_note.h"
#include "support/result.h"

namespace dunra {

enum class KeyEventKind { Down, Up, FlagsChanged };

struct KeyEvent {
  KeyEventKind kind = KeyEventKind::Down;
  std::uint16_t code = 0;  // listener key code
  bool held = false;       // FlagsChanged only: whether the modifier (or the Caps Lock lock) is on
};

// Modifiers a kept key is pressed with, as bits.
enum ModifierBit : unsigned { kModShift = 1, kModControl = 2, kModAlt = 4, kModSuper = 8 };

/// A key (listener key code) pressed with exactly `modifiers`, whose presses, repeats and
/// release are kept from the focused window.
struct KeptKey {
  std::uint16_t code = 0;
  unsigned modifiers = 0;  // ModifierBit values
  bool operator==(const KeptKey&) const = default;
};

/// The hotkey's keys in listener key codes, one group per part, any key of a group counting
/// (the left and the right Shift).
using HotkeyKeys = std::vector<std::vector<std::uint16_t>>;

struct KeyEventSink {
  std::function<void()> running;  // the source listens from now on
  /// Once, right after running: the keys held at that moment (Caps Lock while its lock is on),
  /// so that keys let go while no source listened are not taken as held.
  std::function<void(const std::vector<std::uint16_t>& codes)> held;
  std::function<void(const KeyEvent&)> deliver;  // one event, on the listener thread
};

class KeyboardSource {
 public:
  virtual ~KeyboardSource() = default;

  /// Whether the system lets the program listen to the keyboard now. Linux: always true.
  virtual bool listening_allowed() = 0;
  /// As listening_allowed, letting the system ask the user first. Linux: always true.
  virtual bool request_listening() = 0;
  /// Asks the system for input-monitoring access; the answer is not reported. Linux: nothing.
  virtual void request_input_monitoring() = 0;

  /// Listens on the calling thread: calls sink.running once listening has begun, sink.held with
  /// the keys held then, and sink.deliver for each event, and returns once the source has ended (its connection is
  /// gone). Fails, with the reason, when listening could not begin; nothing was delivered.
  virtual Result<void> run(const KeyEventSink& sink) = 0;

  /// Keeps `key` from the focused window from now on, while the source listens, in place of
  /// the key kept before; none keeps nothing. The source still delivers the key's events. Any
  /// thread; kept only on the connection that listens now (a new one starts with nothing kept).
  /// Fails, keeping nothing, when another program keeps the key already or no source listens.
  virtual Result<void> keep_from_focus(std::optional<KeptKey> key) = 0;

  /// For a source that hears only what the desktop hands it: binds `keys` in the desktop in place
  /// of the keys bound before (none when empty), and delivers their events itself whenever the
  /// desktop reports the hotkey pressed or released. Any thread. Fails when the desktop refuses
  /// the binding. A source that hears every key has nothing to bind.
  virtual Result<void> bind_in_desktop(const HotkeyKeys& keys) {
    (void)keys;
    return {};
  }
  /// None when the running source hears the hotkey by itself; else why it does not and what the
  /// user can do, for the log and the pages.
  virtual std::optional<RouteNote> hotkey_route_missing() const { return std::nullopt; }
};

}  // namespace dunra
