#pragma once
// Synthetic key strokes on X11 through XTest, each event source over a connection of its own.
// The command modifier is Control; the chord keys are found by their key symbols (Control_L,
// Shift_L, v, c, Insert) in the current keymap, so the chords work in any layout and with the
// modifiers moved (ctrl:swapcaps). XTest events carry no flags: modifiers the user holds at that
// moment stay in effect.
#include "platform/key_injector.h"

namespace dunra {

class X11KeyInjector : public KeyInjector {
 public:
  /// Fails when the display cannot be opened or lacks XTest.
  Result<std::unique_ptr<KeyEventSource>> open() override;
};

}  // namespace dunra
