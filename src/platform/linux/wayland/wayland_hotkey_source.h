#pragma once
// The hotkey on Wayland, where no program hears the keys of another's window. On sway it is
// bound in the compositor over its IPC (SWAYSOCK): sway reports the binding's press and release
// and keeps the key from the focused window. Everywhere, the user may bind `dunra --hotkey ...`
// in the compositor instead; those commands arrive through command(). Either way the source
// delivers the bound keys' events as if they had been heard, so the listener's matching holds.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "platform/linux/hotkey_command.h"
#include "platform/linux/wayland/sway_ipc.h"
#include "platform/toggle_shortcut.h"
#include "support/exit_cleanup.h"

namespace dunra {

class WaylandHotkeySource : public KeyboardSource {
 public:
  /// `sway`: the compositor takes bindings over SWAYSOCK.
  explicit WaylandHotkeySource(bool sway);
  ~WaylandHotkeySource() override;

  bool listening_allowed() override { return true; }
  bool request_listening() override { return true; }
  void request_input_monitoring() override {}
  /// Listens for sway's binding events and for hotkey commands; returns when sway's socket
  /// closes. Fails when sway cannot be reached.
  Result<void> run(const KeyEventSink& sink) override;
  /// The compositor's binding keeps the key already.
  Result<void> keep_from_focus(std::optional<KeptKey>) override { return {}; }
  Result<void> bind_in_desktop(const HotkeyKeys& keys) override;
  std::optional<RouteNote> hotkey_route_missing() const override;

  /// The desktop's own shortcut that can run the toggle (GNOME's): the route once it is added,
  /// and what the note of a missing route points to until then. Set before run().
  void use_toggle_shortcut(const ToggleShortcut* shortcut) { toggle_shortcut_ = shortcut; }
  /// A hotkey command of the user's; any thread.
  void command(HotkeyAction action);
  /// A key pressed or released in one of the program's own windows, the only keys a Wayland
  /// client is given (a new hotkey is captured there); any thread.
  void heard_in_own_window(std::uint16_t code, bool down);

 private:
  void deliver(const KeyEventSink& sink, bool down);
  Result<void> bind_now();   // mutex_ held; notes a refusal
  Result<void> bind_keys();  // mutex_ held
  void unbind_now();        // mutex_ held

  const bool sway_;
  const ToggleShortcut* toggle_shortcut_ = nullptr;
  int wake_[2] = {-1, -1};  // commands, as one byte each
  mutable std::mutex mutex_;
  int command_fd_ = -1;                // sway's command socket while run() listens
  HotkeyKeys keys_;                    // the keys bound
  std::vector<SwayCombo> bound_;       // as sway has them now
  std::string refused_;                // why sway refused the keys last asked for
  std::vector<std::uint16_t> held_;    // the codes delivered as held; listener thread
  std::vector<KeyEvent> own_window_keys_;  // not yet delivered
  ExitCleanup unbind_at_exit_;
};

}  // namespace dunra
