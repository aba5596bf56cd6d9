#pragma once
// The global keyboard on X11: XInput2 raw key events of every master keyboard, read on the
// root window over a connection of the listener's own, and the Caps Lock lock from XKB state
// notifications. X11 needs no permission to listen. Fn never reaches X clients. A kept key is a
// passive grab on the root window over a second connection, so that the listening one, another
// client, still gets the key's raw events during the grab; in every modifier state in which the
// listener finds the bound modifiers held (other modifiers and the locks with them).
#include <mutex>
#include <optional>
#include <vector>

#include "platform/keyboard.h"

namespace dunra {

class XcbKeyboard;

class X11KeyboardSource : public KeyboardSource {
 public:
  bool listening_allowed() override { return true; }
  bool request_listening() override { return true; }
  void request_input_monitoring() override {}
  /// Fails when the display cannot be opened or lacks XInput 2.2 or XKB; returns when the
  /// connection to the X server is lost.
  Result<void> run(const KeyEventSink& sink) override;
  /// Fails when another client grabs the key with the bound modifiers (BadAccess); states with
  /// more modifiers that another client grabs are left to it.
  Result<void> keep_from_focus(std::optional<KeptKey> key) override;
  /// Lets the kept key go, and the keyboard grab that a held kept key activated, until
  /// resume_grab: while that grab is active the server hands every key event, synthetic ones
  /// too, to the grabbing connection instead of the focused window. Returns once the server
  /// has let go. Calls may nest; any thread.
  void suspend_grab();
  void resume_grab();

 private:
  struct Grab {
    std::uint8_t keycode = 0;
    std::vector<std::uint16_t> states;  // the modifier states grabbed
  };
  void release_grab();
  void let_go();  // ungrabs every grabbed state, keeping what was grabbed
  void take_grab();
  Result<void> grab_kept();  // grabs kept_ in the states the keymap gives it now
  // The keymap or the modifier map changed: the modifier bits a binding's grab covers move with
  // it (a layout whose right Alt is AltGr, applied after the start).
  void follow_keymap(XcbKeyboard& listening);

  std::mutex mutex_;
  XcbKeyboard* grabbing_ = nullptr;  // the connection of run()'s grabs while it listens
  std::optional<KeptKey> kept_;
  Grab grabbed_;
  int suspended_ = 0;  // suspend_grab calls not yet resumed
  bool keymap_changed_ = false;  // while suspended
};

}  // namespace dunra
