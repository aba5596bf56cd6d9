#include <gtest/gtest.h>

#include "capture/hotkey_binding.h"
#include "capture/hotkey_capture.h"
#include "core/app.h"
#include "core/process_cells.h"
#include "keyboard_desktop_support.h"

namespace dunra {
namespace {

TEST(KeyListenerDesktop, HotkeyPressedWithXdotoolIsHeard) {
  auto& hotkeys = listened_hotkeys();
  rebind_hotkey("F8");
  reset_held_keys();
  xdotool("keydown F8");
  EXPECT_EQ(next_hotkey(hotkeys), true);
  xdotool("keyup F8");
  EXPECT_EQ(next_hotkey(hotkeys), false);
}

TEST(KeyListenerDesktop, ModifierCombinationIsHeard) {
  auto& hotkeys = listened_hotkeys();
  rebind_hotkey("Ctrl+Shift+K");
  reset_held_keys();
  xdotool("keydown Control_R Shift_L k");
  EXPECT_EQ(next_hotkey(hotkeys), true);
  xdotool("keyup Shift_L");
  EXPECT_EQ(next_hotkey(hotkeys), false);
  xdotool("keyup k Control_R");
  rebind_hotkey("F8");
}

TEST(KeyListenerDesktop, CapsLockCountsWhileItsLockIsOn) {
  auto& hotkeys = listened_hotkeys();
  rebind_hotkey("CapsLock");
  reset_held_keys();
  xdotool("key Caps_Lock");
  EXPECT_EQ(next_hotkey(hotkeys), true);
  xdotool("key Caps_Lock");
  EXPECT_EQ(next_hotkey(hotkeys), false);
  rebind_hotkey("F8");
}

TEST(KeyListenerDesktop, CaptureReportsTheCombination) {
  auto& hotkeys = listened_hotkeys();
  static FakeShell shell;
  static App app;
  app.shell = &shell;
  ASSERT_TRUE(app_handle_cell().set(&app));
  begin_hotkey_capture();
  xdotool("keydown Alt_L Shift_R F9");
  xdotool("keyup F9 Shift_R Alt_L");
  bool reported = spin_main_loop_until([&] { return !shell.events().empty(); }, std::chrono::seconds(5));
  ASSERT_TRUE(reported);
  EXPECT_EQ(shell.events()[0].name, "dunra://hotkey-captured");
  EXPECT_EQ(shell.events()[0].payload, "Alt+Shift+F9");
  EXPECT_EQ(hotkeys.try_recv().first, RecvStatus::Timeout);
}

}  // namespace
}  // namespace dunra
