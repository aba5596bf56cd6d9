#pragma once
// Synthetic key strokes on X11 through XTest, each event source over a connection of its own.
// The command modifier is Control; the chord keys are found by their key symbols (v, c), so
// the chord works in any layout. XTest events carry no flags: modifiers the user holds at that
// moment stay in effect.
#include "platform/key_injector.h"

namespace dunra {

class X11KeyInjector : public KeyInjector {
 public:
  /// Fails when the display cannot be opened or lacks XTest.
  Result<std::unique_ptr<KeyEventSource>> open() override;
};

}  // namespace dunra
