#pragma once
// The global key listener: keeps the set of held keys, tells the recorder when the bound
// combination becomes fully held or stops being so, and hands key strokes to hotkey capture
// while one runs. Its thread runs for the life of the process.
#include <atomic>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>

#include "capture/key_codes.h"
#include "platform/keyboard.h"
#include "support/clock.h"

namespace dunra {

struct LockedKeys {
  std::mutex mutex;
  std::set<KeyCode> keys;
};

/// The keys held now, as seen outside hotkey capture. Locked before HOTKEY_BINDING.
inline LockedKeys PRESSED_KEYS;
/// The last state sent on the hotkey channel.
inline std::atomic<bool> HOTKEY_DOWN{false};
/// Input-monitoring access has been asked for in this process.
inline std::atomic<bool> HID_ACCESS_REQUESTED{false};

/// The listener thread's body: waits for the permission (asking every 2 s), listens, and
/// listens anew 2 s after the source ended or failed; until `stop` is requested.
void event_tap_thread(std::stop_token stop, KeyboardSource& source, Clock& clock);

/// One event from the source, heard at clock.now(); the program's own strokes are dropped.
void handle_tap_event(const KeyEvent& event, Clock& clock);
/// Compares the held keys with the binding and sends a hotkey event when that changed.
void update_hotkey_state();

/// Whether the listener counts `key` as held now.
bool key_held(KeyCode key);

/// Forgets every held key and the held state of the combination; sends no hotkey event.
void reset_held_keys();
/// Forgets every held key, then sends false when the combination was held.
void release_held_keys();

/// The listener's source's note that the desktop gives the hotkey no route; none when it has one
/// or before the listener thread has started.
std::optional<RouteNote> hotkey_route_missing_now();

/// Asks the listener's source for the permission to listen (the system may prompt); false
/// before the listener thread has started.
bool request_accessibility();
/// Asks `source` for input-monitoring access, once per process whoever asks first.
void request_input_monitoring_once(KeyboardSource& source);
/// As above, through the listener's source; nothing before the listener thread has started.
void request_input_monitoring_once();

}  // namespace dunra
