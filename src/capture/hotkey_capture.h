#pragma once
// Hotkey capture: while the settings page waits for a new hotkey, the listener collects key
// strokes instead of matching them, and the first complete combination becomes a hotkey text
// sent to the pages as "dunra://hotkey-captured".
#include <atomic>
#include <set>
#include <string>

#include "capture/key_codes.h"

namespace dunra {

/// Capture in progress.
inline std::atomic<bool> CAPTURE_MODE{false};

/// The hotkey text of the collected keys: the modifiers in the order Fn, Ctrl, Alt, Shift,
/// Cmd, then the other keys' names in byte order, joined by "+"; empty when none has a name.
std::string hotkey_capture_text(const std::set<KeyCode>& keys);

/// Adds `key` to the keys collected by the running capture.
void add_captured_key(KeyCode key);
/// Ends the capture when the collected keys make a hotkey text, and reports it.
void finish_hotkey_capture();

/// Starts (or starts over) a capture. Main thread.
void begin_hotkey_capture();
/// Ends a capture without a result. Main thread.
void cancel_hotkey_capture();

}  // namespace dunra
