#include "capture/toggle_shortcut_route.h"

#include <gtest/gtest.h>

#include "capture/capture_calls_impl.h"
#include "fakes/fake_toggle_shortcut.h"
#include "fakes/test_app.h"

namespace dunra {
namespace {

using json = nlohmann::ordered_json;

struct WithShortcut : TestApp {
  WithShortcut() {
    desktop.shortcut = &shortcut;
    register_capture_commands(table);
  }
  FakeToggleShortcut shortcut;
  CommandTable table;
};

// Ctrl+Alt+D in listener codes: either Control, either Alt, then D.
const HotkeyKeys kCtrlAltD = {{59, 62}, {58, 61}, {2}};

TEST(ToggleShortcutRoute, ThePagesAddItForTheirKeyAndRemoveIt) {
  WithShortcut t;
  EXPECT_EQ(*t.invoke(t.table, "gnome_shortcut_state"), json({{"added", false}, {"key", ""}}));
  auto added = t.invoke(t.table, "add_gnome_shortcut", {{"hotkey", "Ctrl+Alt+D"}});
  ASSERT_TRUE(added) << added.error();
  EXPECT_EQ(*added, json({{"added", true}, {"key", "59+58+2"}}));
  EXPECT_EQ(t.shortcut.adds, std::vector<HotkeyKeys>{kCtrlAltD});
  EXPECT_EQ(*t.invoke(t.table, "remove_gnome_shortcut"), json({{"added", false}, {"key", ""}}));

  // Failures come back as codes the pages tell apart.
  for (auto [refusal, code] : {std::pair{kUnsupportedKey, "unsupported_key"}, {"dconf is gone", "write_failed"}}) {
    t.shortcut.refusal = refusal;
    auto refused = t.invoke(t.table, "add_gnome_shortcut", {{"hotkey", "Ctrl"}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), code);
  }
  EXPECT_NE(t.invoke(t.table, "add_gnome_shortcut", {}).error().find("hotkey"), std::string::npos);
}

TEST(ToggleShortcutRoute, ElsewhereThereIsNone) {
  TestApp plain;
  CommandTable table;
  register_capture_commands(table);
  EXPECT_EQ(*plain.invoke(table, "gnome_shortcut_state"), nullptr);
  EXPECT_EQ(plain.invoke(table, "add_gnome_shortcut", {{"hotkey", "F8"}}).error(), "unavailable");

  WithShortcut unavailable;  // the desktop has GNOME's session but not its schemas
  unavailable.shortcut.is_available = false;
  EXPECT_EQ(*unavailable.invoke(unavailable.table, "gnome_shortcut_state"), nullptr);
  EXPECT_TRUE(unavailable.shortcut.adds.empty());
}

// Saving the settings rebinds the hotkey: an added shortcut follows it, one not added stays away.
TEST(ToggleShortcutRoute, ARebindMovesAnAddedShortcutOnly) {
  WithShortcut t;
  CaptureCallsImpl calls(t.app);
  calls.rebind_hotkey("F8");
  EXPECT_TRUE(t.shortcut.adds.empty()) << "not added: the rebind adds nothing";

  t.shortcut.key = "100";
  calls.rebind_hotkey("Ctrl+Alt+D");
  EXPECT_EQ(t.shortcut.adds, std::vector<HotkeyKeys>{kCtrlAltD});
  EXPECT_EQ(t.shortcut.key, "59+58+2");
  EXPECT_NE(read_log_text().find("hotkey: zkratka GNOME přesunuta (59+58+2)"), std::string::npos);

  t.shortcut.refusal = kUnsupportedKey;
  calls.rebind_hotkey("Ctrl");
  EXPECT_EQ(t.shortcut.key, "59+58+2") << "a key GNOME cannot take leaves the shortcut where it was";
  EXPECT_NE(read_log_text().find("hotkey: klávesu Ctrl GNOME jako zkratku nepřijme — zkratka zůstala na 59+58+2"),
            std::string::npos);
  rebind_hotkey("");
}

}  // namespace
}  // namespace dunra
