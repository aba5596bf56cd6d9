#pragma once
// The global keyboard on X11: XInput2 raw key events of every master keyboard, read on the
// root window over a connection of the listener's own, and the Caps Lock lock from XKB state
// notifications. X11 needs no permission to listen. Fn never reaches X clients.
#include "platform/keyboard.h"

namespace dunra {

class X11KeyboardSource : public KeyboardSource {
 public:
  bool listening_allowed() override { return true; }
  bool request_listening() override { return true; }
  void request_input_monitoring() override {}
  /// Fails when the display cannot be opened or lacks XInput 2.2 or XKB; returns when the
  /// connection to the X server is lost.
  Result<void> run(const KeyEventSink& sink) override;
};

}  // namespace dunra
