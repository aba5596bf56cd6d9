#pragma once
// A shortcut in the desktop's own keyboard settings that runs the program's `--hotkey toggle`,
// where the desktop hands no held key to programs (GNOME's custom shortcuts). It gives a press
// only: each press turns the dictation on or off. Any thread.
#include <optional>
#include <string>

#include "platform/keyboard.h"
#include "support/result.h"

namespace dunra {

inline constexpr const char* kUnsupportedKey = "unsupported_key";

class ToggleShortcut {
 public:
  virtual ~ToggleShortcut() = default;
  /// Whether the desktop has such shortcuts at all.
  virtual bool available() const = 0;
  /// The program's shortcut as the desktop writes its key ("<Control><Alt>d"); none when it is
  /// not added.
  virtual std::optional<std::string> added_key() const = 0;
  /// Adds the program's shortcut for `keys`, or moves it there; the desktop's form of the key.
  /// Fails with kUnsupportedKey when the keys have no such form, else with why the desktop's
  /// settings could not be written.
  virtual Result<std::string> add(const HotkeyKeys& keys) = 0;
  /// Takes the program's shortcut out of the desktop's settings; the user's own stay.
  virtual Result<void> remove() = 0;
};

}  // namespace dunra
