#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "platform/linux/wayland/kde_global_shortcuts.h"
#include "platform/linux/wayland/kwin_script_frontmost.h"

namespace dunra {
namespace {

TEST(KdeGlobalShortcuts, TheHotkeyAsKglobalaccelsKey) {
  for (const char* name : {"XKB_DEFAULT_RULES", "XKB_DEFAULT_MODEL", "XKB_DEFAULT_LAYOUT", "XKB_DEFAULT_VARIANT",
                           "XKB_DEFAULT_OPTIONS"}) {
    unsetenv(name);
  }
  auto names = XkbKeys::make();
  ASSERT_TRUE(names);
  // Qt's codes: F1 0x01000030, the modifier bits Shift 0x02000000, Control 0x04000000, Alt
  // 0x08000000, Meta 0x10000000, and the modifiers as keys from 0x01000020 (Shift, Control, Meta, Alt).
  struct Case {
    HotkeyKeys keys;
    std::optional<int> key;
  };
  const Case cases[] = {
      {{{100}}, 0x01000037},                               // F8
      {{{122}}, 0x01000030},                               // F1
      {{{59, 62}, {49}}, 0x04000000 | ' '},                // Control+Space, either Control
      {{{55}, {56}, {0}}, 0x10000000 | 0x02000000 | 'A'},  // Super+Shift+A: letters as capitals
      {{{58}, {18}}, 0x08000000 | '1'},                    // Alt+1
      {{{36}}, 0x01000004},                                // Return
      {{{59}}, 0x01000021},                                // Control alone
      {{{62}}, 0x01000021},                                // the right one is the same key
      {{{59}, {58}}, 0x04000000 | 0x01000023},             // Control held, then Alt
      {{{0}, {1}}, std::nullopt},                          // two keys at once: no shortcut holds them
      {{}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(kglobalaccel_key(c.keys, *names), c.key) << ::testing::PrintToString(c.keys);
}

TEST(KdeGlobalShortcuts, TheHeldKeysRepeatedPressesCountOnce) {
  constexpr const char* kPressed = "globalShortcutPressed";
  constexpr const char* kReleased = "globalShortcutReleased";
  using Taken = std::optional<HotkeyAction>;
  struct Step {
    const char* signal;
    Taken taken;
  };
  // A hold with its repeats, a second hold, a stray release, and a signal of another kind.
  const Step steps[] = {
      {kPressed, HotkeyAction::kPress},   {kPressed, std::nullopt},  {kPressed, std::nullopt},
      {kReleased, HotkeyAction::kRelease}, {kReleased, std::nullopt}, {kPressed, HotkeyAction::kPress},
      {"yourShortcutsChanged", std::nullopt}, {kPressed, std::nullopt}, {kReleased, HotkeyAction::kRelease},
  };
  ShortcutPresses presses;
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    EXPECT_EQ(presses.take(steps[i].signal), steps[i].taken) << "step " << i << " " << steps[i].signal;
  }
  // A release before any press (the key held as the program started) means nothing.
  EXPECT_EQ(ShortcutPresses().take(kReleased), std::nullopt);
}

TEST(KwinScriptFrontmost, TheScriptReportsEachActiveWindowToTheProgram) {
  std::string script = kwin_frontmost_script(":1.42");
  // The active window now and each one after, to the program's own name on the bus.
  EXPECT_NE(script.find("workspace.clientActivated.connect(report)"), std::string::npos);
  EXPECT_NE(script.find("report(workspace.activeClient)"), std::string::npos);
  EXPECT_NE(script.find(R"(callDBus(":1.42", "/app/dunra/Frontmost", "app.dunra.Frontmost", "Activated",)"),
            std::string::npos)
      << script;
  for (const char* field : {"window.resourceClass", "window.resourceName", "window.desktopFileName"}) {
    EXPECT_NE(script.find(field), std::string::npos) << field;
  }
  // Braces of the format survive as the script's own.
  EXPECT_EQ(std::count(script.begin(), script.end(), '{'), std::count(script.begin(), script.end(), '}'));
  EXPECT_EQ(script.find("{}"), std::string::npos);
}

}  // namespace
}  // namespace dunra
