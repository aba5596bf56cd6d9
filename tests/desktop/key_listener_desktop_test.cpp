#include <gtest/gtest.h>

#include "capture/hotkey_binding.h"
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

}  // namespace
}  // namespace dunra
