#pragma once
// The paste chords on KDE Plasma through KWin's org_kde_kwin_fake_input, which KWin offers only
// to a program whose desktop entry declares it (X-KDE-Wayland-Interfaces). Its keys go through
// KWin's own keyboard state, modifiers included, so a chord is its keys in order. The keys are
// given as evdev codes, taken from the program's own keymap as with the virtual keyboard.
#include <wayland-client.h>

#include <memory>
#include <mutex>

#include "platform/key_injector.h"
#include "platform/linux/wayland/chord_keyboard.h"
#include "platform/linux/wayland/xkb_keys.h"

struct org_kde_kwin_fake_input;

namespace dunra {

class KwinFakeInputKeyboard : public KeyInjector, public ChordKeyboard {
 public:
  /// Connects to the compositor and asks for fake input; null when it is not offered (or in a
  /// version without keys).
  static std::unique_ptr<KwinFakeInputKeyboard> connect();
  ~KwinFakeInputKeyboard() override;

  /// Fails when the compositor's connection is lost.
  Result<std::unique_ptr<KeyEventSource>> open() override;

  bool send(std::uint32_t keycode, bool down) override;
  void settle() override;

 private:
  KwinFakeInputKeyboard() = default;

  std::mutex mutex_;
  std::optional<XkbKeys> keys_;
  wl_display* display_ = nullptr;
  org_kde_kwin_fake_input* input_ = nullptr;
};

}  // namespace dunra
