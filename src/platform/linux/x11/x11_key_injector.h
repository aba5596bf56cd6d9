#pragma once
// Synthetic key strokes on X11 through XTest, each event source over a connection of its own.
// The command modifier is Control; the chord keys are found by their key symbols (Control_L,
// Shift_L, v, c, Insert) in any layout of the current keymap, so the chords work in any layout
// and with the modifiers moved (ctrl:swapcaps). Where no layout has the chord's letter, a keycode
// that types nothing is given it while the chord is typed. XTest events carry no flags: modifiers the user holds at that
// moment stay in effect.
#include "platform/key_injector.h"

namespace dunra {

class X11KeyboardSource;

class X11KeyInjector : public KeyInjector {
 public:
  /// `keyboard`'s grab of the hotkey is let go while an event source is open, so that a chord
  /// typed while the hotkey is still held reaches the focused window.
  explicit X11KeyInjector(X11KeyboardSource& keyboard) : keyboard_(keyboard) {}
  /// Fails when the display cannot be opened or lacks XTest.
  Result<std::unique_ptr<KeyEventSource>> open() override;

 private:
  X11KeyboardSource& keyboard_;
};

}  // namespace dunra
