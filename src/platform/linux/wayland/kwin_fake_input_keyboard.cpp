#include "platform/linux/wayland/kwin_fake_input_keyboard.h"


#include "fake-input-client-protocol.h"
#include "platform/linux/wayland/wayland_globals.h"

namespace dunra {

namespace {

constexpr std::uint32_t kKeysSince = 4;  // keyboard_key came in version 4

}  // namespace

std::unique_ptr<KwinFakeInputKeyboard> KwinFakeInputKeyboard::connect() {
  std::unique_ptr<KwinFakeInputKeyboard> self(new KwinFakeInputKeyboard());
  self->keys_ = XkbKeys::make();
  if (!self->keys_) return nullptr;
  self->display_ = wl_display_connect(nullptr);
  if (!self->display_) return nullptr;
  for_each_global(self->display_, [&](const WaylandGlobal& global) {
    if (global.interface == org_kde_kwin_fake_input_interface.name && global.version >= kKeysSince) {
      self->input_ = global.bind<org_kde_kwin_fake_input>(org_kde_kwin_fake_input_interface, kKeysSince);
    }
  });
  if (!self->input_) return nullptr;
  // KWin takes no fake events from a client that has not said who it is.
  org_kde_kwin_fake_input_authenticate(self->input_, "Dunra", "vkládá přepsaný text do okna v popředí");
  if (wl_display_roundtrip(self->display_) < 0) return nullptr;
  return self;
}

KwinFakeInputKeyboard::~KwinFakeInputKeyboard() {
  if (input_) org_kde_kwin_fake_input_destroy(input_);
  if (display_) wl_display_disconnect(display_);
}

Result<std::unique_ptr<KeyEventSource>> KwinFakeInputKeyboard::open() {
  std::lock_guard lock(mutex_);
  if (wl_display_get_error(display_) != 0) return fail("the compositor's connection of the fake input is lost");
  return std::unique_ptr<KeyEventSource>(std::make_unique<ChordKeySource>(*this, *keys_));
}

bool KwinFakeInputKeyboard::send(std::uint32_t keycode, bool down) {
  std::lock_guard lock(mutex_);
  org_kde_kwin_fake_input_keyboard_key(input_, keycode - 8,
                                       down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
  return wl_display_flush(display_) >= 0 && wl_display_get_error(display_) == 0;
}

void KwinFakeInputKeyboard::settle() {
  std::lock_guard lock(mutex_);
  wl_display_roundtrip(display_);
}

}  // namespace dunra
