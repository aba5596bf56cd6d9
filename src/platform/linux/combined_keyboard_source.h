#pragma once
// Two keyboard sources feeding one listener: the main one (the desktop's route, whose run() the
// listener drives) and a second one that hears what the first cannot, such as the X11 grab
// through XWayland while an X window has the focus on a desktop that hands no keys to Wayland
// programs. The second listens on a thread of its own for the process's life, started again
// when it ends; the key kept from the focus is kept by both. Their events reach the listener one
// at a time.
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/keyboard.h"

namespace dunra {

class CombinedKeyboardSource : public KeyboardSource {
 public:
  /// `note`, when set, is added to the log's text of the main source's missing route: what the
  /// second one gives.
  CombinedKeyboardSource(KeyboardSource& main, KeyboardSource& second, std::string note);

  bool listening_allowed() override { return main_.listening_allowed(); }
  bool request_listening() override { return main_.request_listening(); }
  void request_input_monitoring() override { main_.request_input_monitoring(); }
  /// The main source's run; the second source starts listening at the first call.
  Result<void> run(const KeyEventSink& sink) override;
  /// Kept by both; the main source's failure first.
  Result<void> keep_from_focus(std::optional<KeptKey> key) override;
  Result<void> bind_in_desktop(const HotkeyKeys& keys) override { return main_.bind_in_desktop(keys); }
  std::optional<RouteNote> hotkey_route_missing() const override;

 private:
  [[noreturn]] void listen_second();
  void deliver(const KeyEvent& event);

  KeyboardSource& main_;
  KeyboardSource& second_;
  const std::string note_;
  // Held while an event is delivered: the listener takes one at a time. A delivery may keep
  // the key anew (keep_from_focus), which takes only kept_mutex_.
  std::mutex deliver_mutex_;
  std::function<void(const KeyEvent&)> deliver_;  // the listener's, while the main source runs
  std::mutex kept_mutex_;
  std::optional<KeptKey> kept_;
  std::once_flag second_started_;
};

}  // namespace dunra
