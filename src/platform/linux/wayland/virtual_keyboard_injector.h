#pragma once
// The paste chords on Wayland through one zwp_virtual_keyboard_v1, made at start and kept for
// the program's life: the seat takes a new keyboard only as its first key arrives, and that key
// is lost. The keyboard has its own keymap (XkbKeys), so the chord keys are the same in every
// layout of the user's, and the modifier state goes with every key: the compositor derives none.
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>
#include <mutex>

#include "platform/key_injector.h"
#include "platform/linux/wayland/chord_keyboard.h"
#include "platform/linux/wayland/xkb_keys.h"

struct zwp_virtual_keyboard_v1;

namespace dunra {

class VirtualKeyboardInjector : public KeyInjector, public ChordKeyboard {
 public:
  /// Connects to the compositor and makes the keyboard; null when the compositor offers no
  /// virtual keyboards or refuses one.
  static std::unique_ptr<VirtualKeyboardInjector> connect();
  ~VirtualKeyboardInjector() override;

  /// Fails when the compositor's connection is lost.
  Result<std::unique_ptr<KeyEventSource>> open() override;

  /// One key down or up with the modifier state that follows from it.
  bool send(std::uint32_t keycode, bool down) override;
  void settle() override;

 private:
  VirtualKeyboardInjector() = default;

  std::mutex mutex_;
  std::optional<XkbKeys> keys_;
  xkb_state* state_ = nullptr;
  wl_display* display_ = nullptr;
  zwp_virtual_keyboard_v1* keyboard_ = nullptr;
};

}  // namespace dunra
