#include "platform/linux/wayland/virtual_keyboard_injector.h"

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/linux/wayland/wayland_globals.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace dunra {

namespace {

// The keymap's text in a sealed memory file, as the compositor maps it.
int keymap_file(const std::string& text) {
  int fd = memfd_create("dunra-keymap", MFD_CLOEXEC);
  if (fd < 0) return -1;
  if (write(fd, text.c_str(), text.size() + 1) != ssize_t(text.size() + 1)) {
    close(fd);
    return -1;
  }
  return fd;
}

std::uint32_t now_ms() {
  using namespace std::chrono;
  return std::uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

std::unique_ptr<VirtualKeyboardInjector> VirtualKeyboardInjector::connect() {
  std::unique_ptr<VirtualKeyboardInjector> injector(new VirtualKeyboardInjector());
  injector->keys_ = XkbKeys::make();
  if (!injector->keys_) return nullptr;
  injector->display_ = wl_display_connect(nullptr);
  if (!injector->display_) return nullptr;
  wl_seat* seat = nullptr;
  zwp_virtual_keyboard_manager_v1* manager = nullptr;
  for_each_global(injector->display_, [&](const WaylandGlobal& global) {
    if (!seat && global.interface == wl_seat_interface.name) seat = global.bind<wl_seat>(wl_seat_interface, 1);
    if (global.interface == zwp_virtual_keyboard_manager_v1_interface.name) {
      manager = global.bind<zwp_virtual_keyboard_manager_v1>(zwp_virtual_keyboard_manager_v1_interface, 1);
    }
  });
  if (!seat || !manager) return nullptr;
  injector->keyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, seat);
  zwp_virtual_keyboard_manager_v1_destroy(manager);
  std::string keymap = injector->keys_->text();
  int fd = keymap_file(keymap);
  if (fd < 0) return nullptr;
  zwp_virtual_keyboard_v1_keymap(injector->keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                 std::uint32_t(keymap.size() + 1));
  close(fd);
  injector->state_ = xkb_state_new(injector->keys_->keymap());
  // A compositor that refuses the keyboard ends the connection with an error.
  if (wl_display_roundtrip(injector->display_) < 0 || !injector->state_) return nullptr;
  return injector;
}

VirtualKeyboardInjector::~VirtualKeyboardInjector() {
  if (keyboard_) zwp_virtual_keyboard_v1_destroy(keyboard_);
  if (state_) xkb_state_unref(state_);
  if (display_) wl_display_disconnect(display_);
}

Result<std::unique_ptr<KeyEventSource>> VirtualKeyboardInjector::open() {
  std::lock_guard lock(mutex_);
  if (wl_display_get_error(display_) != 0) return fail("the compositor's connection of the virtual keyboard is lost");
  return std::unique_ptr<KeyEventSource>(std::make_unique<ChordKeySource>(*this, *keys_));
}

bool VirtualKeyboardInjector::send(std::uint32_t keycode, bool down) {
  std::lock_guard lock(mutex_);
  xkb_state_update_key(state_, keycode, down ? XKB_KEY_DOWN : XKB_KEY_UP);
  zwp_virtual_keyboard_v1_key(keyboard_, now_ms(), keycode - 8,
                              down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
  zwp_virtual_keyboard_v1_modifiers(keyboard_, xkb_state_serialize_mods(state_, XKB_STATE_MODS_DEPRESSED),
                                    xkb_state_serialize_mods(state_, XKB_STATE_MODS_LATCHED),
                                    xkb_state_serialize_mods(state_, XKB_STATE_MODS_LOCKED),
                                    xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_EFFECTIVE));
  return wl_display_flush(display_) >= 0 && wl_display_get_error(display_) == 0;
}

void VirtualKeyboardInjector::settle() {
  std::lock_guard lock(mutex_);
  wl_display_roundtrip(display_);
}

}  // namespace dunra
