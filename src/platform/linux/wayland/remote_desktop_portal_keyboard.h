#pragma once
// The paste chords through the desktop portal's RemoteDesktop, where the compositor lets no
// program type keys by itself (GNOME; KDE Plasma for a program not started from its desktop
// entry). The session is asked for at the first chord, not at start, since its consent dialog
// names the program and comes with the dictation the user just made; it is kept while the
// program runs and closed as it ends. A refusal, a closed session or a portal that does not
// answer stands for the rest of the run: the chords fail at once (the text stays in the
// clipboard) and the portal is not asked again. Keys go as keysyms, so that the compositor
// types them in the user's layout; modifiers are pressed and released as keys of the chord.
#include <gio/gio.h>
#include <xkbcommon/xkbcommon.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/key_injector.h"
#include "platform/linux/wayland/chord_keyboard.h"
#include "platform/linux/wayland/xkb_keys.h"
#include "support/exit_cleanup.h"

namespace dunra {

/// The keysym of the chord key with listener key code `key` in `keys`' keymap; none for keys no
/// chord uses.
std::optional<xkb_keysym_t> chord_keysym(const XkbKeys& keys, std::uint16_t key);

class RemoteDesktopPortalKeyboard : public KeyInjector, public ChordKeyboard {
 public:
  /// `log` takes the one line that says why the portal gave no session; `kwin`: it names what
  /// KWin would give instead.
  RemoteDesktopPortalKeyboard(std::function<void(std::string_view)> log, bool kwin);
  ~RemoteDesktopPortalKeyboard() override;

  /// Asks for the session at the first call (waiting for the user's consent); fails while the
  /// portal's refusal stands. Never on the main thread.
  Result<std::unique_ptr<KeyEventSource>> open() override;

  /// The portal types keysyms, in the user's layout.
  std::optional<std::uint32_t> native_key(const XkbKeys& keys, std::uint16_t key) const override {
    return chord_keysym(keys, key);
  }
  /// One key down or up; false when the portal did not take it (the session is then taken as
  /// closed).
  bool send(std::uint32_t keysym, bool down) override;
  /// Each key's call returns once the portal has it.
  void settle() override {}

  /// Once the portal gave no session: what the settings say until the next start.
  std::optional<RouteNote> chord_route_missing() const override;

 private:
  enum class State { kNotAsked, kRunning, kRefused };

  Result<void> start_session();  // mutex_ held
  void refuse(const std::string& reason);  // mutex_ held
  void close_session();
  void close_locked();  // mutex_ held

  std::function<void(std::string_view)> log_;
  const bool kwin_;
  std::optional<XkbKeys> keys_;
  std::mutex mutex_;
  State state_ = State::kNotAsked;
  std::string refusal_;
  std::atomic<bool> refused_{false};  // read without mutex_, which a consent wait holds
  GDBusConnection* bus_ = nullptr;
  std::string session_;  // the session's handle while it runs
  ExitCleanup close_at_exit_;
};

}  // namespace dunra
