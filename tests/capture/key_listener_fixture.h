#pragma once
// The listener's process-wide state made fresh for each test, the hotkey channel's far end,
// and an App over fakes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "capture/hotkey_binding.h"
#include "capture/hotkey_capture.h"
#include "capture/key_listener.h"
#include "capture/own_key_events.h"
#include "core/app.h"
#include "core/data_dir.h"
#include "core/process_cells.h"
#include "fakes/fake_clipboard.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_key_injector.h"
#include "fakes/fake_keyboard_source.h"
#include "fakes/fake_shell.h"
#include "test_env.h"

namespace dunra {

// Key codes of the tap's events (the positions of the Mac keyboard's keys).
inline constexpr std::uint16_t kA = 0, kK = 40, kF8 = 100, kLeftCtrl = 59, kLeftShift = 56, kRightShift = 60,
                               kRightCmd = 54, kRightOption = 61, kFn = 63, kCaps = 57;

class KeyListenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // What other tests typed and never heard back lapses, as it would after two seconds.
    (void)OWN_KEY_EVENTS.consume(0, true, Clock::TimePoint::max());
    cancel_hotkey_capture();
    reset_held_keys();
    rebind_hotkey("F8");
    app.shell = &shell;
    app.clock = &clock;
    app.clipboard = &clipboard;
    app.injector = &injector;
    pages().clear();
    sent();
  }

  /// The shell of the process's application handle, which captured hotkeys are reported to.
  static FakeShell& pages() {
    static FakeShell shell;
    static App handle = [] {
      App a;
      a.shell = &shell;
      return a;
    }();
    static bool set = app_handle_cell().set(&handle);
    EXPECT_TRUE(set) << "another test filled the application handle";
    return shell;
  }

  /// The hotkey events sent since the last call.
  static std::vector<bool> sent() {
    std::vector<bool> out;
    for (;;) {
      auto [status, value] = hotkey_rx().try_recv();
      if (status != RecvStatus::Value) return out;
      out.push_back(*value);
    }
  }

  void hear(const std::vector<KeyEvent>& events) {
    for (const KeyEvent& e : events) handle_tap_event(e, clock);
  }

  static std::set<KeyCode> pressed() {
    std::lock_guard lock(PRESSED_KEYS.mutex);
    return PRESSED_KEYS.keys;
  }

  std::string log_text() { return read_log_text(); }

  TempDir home;
  ScopedHome home_env{home.path().string()};
  FakeShell shell;
  FakeClock clock;
  FakeClipboard clipboard;
  FakeKeyInjector injector;
  App app;

 private:
  static Receiver<bool>& hotkey_rx() {
    static Receiver<bool> rx = [] {
      auto [tx, rx] = make_channel<bool>();
      hotkey_tx_cell().set(std::move(tx));
      return std::move(rx);
    }();
    return rx;
  }
};

}  // namespace dunra
