#pragma once
// The hotkey on KDE Plasma: KWin hands no keys to other programs, but its shortcut service
// (org.kde.kglobalaccel on the session bus) binds a key for a program, keeps it from the focused
// window and reports its press and release. The press repeats while the key is held; only the
// first counts. The events go out through the Wayland source that also takes the user's
// `dunra --hotkey` commands, so both reach the listener alike.
#include <gio/gio.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/keyboard.h"
#include "platform/linux/wayland/wayland_hotkey_source.h"
#include "platform/linux/wayland/xkb_keys.h"
#include "support/exit_cleanup.h"

namespace dunra {

/// The hotkey `keys` as kglobalaccel takes a key (a Qt key code with its modifier bits); none
/// when it has no such form (two keys that are no modifiers, a key Qt has no code for).
std::optional<int> kglobalaccel_key(const HotkeyKeys& keys, const XkbKeys& names);

/// The hotkey's presses and releases in kglobalaccel's signals for the program's action: the
/// press repeats while the key is held, and only the first press after a release counts.
class ShortcutPresses {
 public:
  /// What `signal` ("globalShortcutPressed", "globalShortcutReleased") means; none for a repeat
  /// or another signal.
  std::optional<HotkeyAction> take(std::string_view signal);

 private:
  bool held_ = false;
};

class KdeGlobalShortcuts : public KeyboardSource {
 public:
  /// Registers the program's action with kglobalaccel; its events go out through `events`.
  /// Signals are taken on the main loop.
  explicit KdeGlobalShortcuts(WaylandHotkeySource& events);
  ~KdeGlobalShortcuts() override;

  bool listening_allowed() override { return true; }
  bool request_listening() override { return true; }
  void request_input_monitoring() override {}
  Result<void> run(const KeyEventSink& sink) override { return events_.run(sink); }
  /// The shortcut keeps the key already.
  Result<void> keep_from_focus(std::optional<KeptKey>) override { return {}; }
  Result<void> bind_in_desktop(const HotkeyKeys& keys) override;
  std::optional<RouteNote> hotkey_route_missing() const override;

 private:
  static void on_signal(GDBusConnection*, const char*, const char*, const char*, const char* signal,
                        GVariant* parameters, void* self);
  Result<std::vector<int>> set_shortcut(const std::vector<int>& keys);
  void unregister();

  WaylandHotkeySource& events_;
  GDBusConnection* bus_ = nullptr;
  bool registered_ = false;
  unsigned subscription_ = 0;
  ShortcutPresses presses_;  // main loop
  std::optional<XkbKeys> names_;
  ExitCleanup unregister_at_exit_;
};

}  // namespace dunra
