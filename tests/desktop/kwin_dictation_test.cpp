// Dictation by the real program on KWin (the test desktop's --kwin session), the hotkey pressed
// through KWin's fake input: held with a native GTK window or a native terminal in front, each
// gets exactly the text and none of the hotkey's own key, and the GTK window keeps the focus; the
// microphone closes once the dictation ended; toggle mode; a rebind moves KDE's shortcut; the
// front window's class picks the writing style; the quit leaves no shortcut and no script. The same program
// without the desktop entry that asks for fake input copies the text, and never reports it pasted.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "desktop/page_probe.h"
#include "desktop/tray_under_test.h"
#include "desktop/wayland_dictation_fixture.h"
#include "pipeline/cleanup_prompt.h"

namespace dunra::desktop_test {
namespace {

constexpr const char* kKwinText = "Příliš žluťoučký kůň úpěl ďábelské ódy — 日本 ✓";

/// Whether the tests run in the test desktop's KWin session.
bool in_kwin_session() {
  return std::getenv("WAYLAND_DISPLAY") && !std::getenv("SWAYSOCK") && session_bus_has("org.kde.KWin");
}

/// The desktop entry that has KWin offer fake input to `program` (found by its path).
std::filesystem::path fake_input_entry(const std::string& program) {
  return std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "applications" /
         (std::filesystem::path(program).filename().string() + ".desktop");
}

void allow_fake_input(const std::string& program) {
  std::filesystem::create_directories(fake_input_entry(program).parent_path());
  std::ofstream(fake_input_entry(program)) << "[Desktop Entry]\nType=Application\nName=test\nExec=" << program
                                           << "\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n";
}

class KwinDictation : public WaylandDictation {
 protected:
  void SetUp() override {
    if (!in_kwin_session()) GTEST_SKIP() << "runs in scripts/test-desktop --kwin";
    allow_fake_input(DUNRA_TEST_KEYBOARD);
    allow_fake_input(DUNRA_BINARY);
    allow_fake_input(DUNRA_PROBE_BINARY);
    prepare(kKwinText, "dobrý den, tohle je diktování v kde");
  }
};

// KWin gives a window the focus as it maps it.
using KwinTarget = RecordingWindow;

struct KwinFront {
  const char* name;
  WindowKind kind;
};

void PrintTo(const KwinFront& front, std::ostream* out) { *out << front.name; }

class KwinHeldHotkey : public KwinDictation, public ::testing::WithParamInterface<KwinFront> {};

TEST_P(KwinHeldHotkey, TheTextArrivesExactlyTheFocusStaysAndTheMicrophoneCloses) {
  ASSERT_NO_FATAL_FAILURE(start_program(service_upload_config(service.base_url())));
  KwinTarget target(GetParam().kind, std::string("dunra-test-") + GetParam().name);
  ASSERT_TRUE(target.started_within()) << GetParam().name << " did not start";

  ASSERT_NO_FATAL_FAILURE(dictate());
  EXPECT_TRUE(spin_until([&] { return target.text() == kKwinText; }, 30s))
      << GetParam().name << " received '" << visible(target.text()) << "'\n" << dunra->logs();
  EXPECT_FALSE(target.got_f8()) << "the held hotkey reached the window";
  // The overlay came and went without taking the focus (the GTK window tells its changes).
  if (GetParam().kind == WindowKind::NativeGtk) {
    EXPECT_EQ(target.focus_changes(), "in\n");
  }
  EXPECT_NE(dunra->log_text().find(kPastedLine), std::string::npos);
  EXPECT_TRUE(spin_until([&] { return history_has(kKwinText); }, 10s));
  EXPECT_TRUE(spin_until([] { return !program_records(); }, 10s)) << "the microphone is still open";
}

INSTANTIATE_TEST_SUITE_P(Fronts, KwinHeldHotkey,
                         ::testing::Values(KwinFront{"gtk", WindowKind::NativeGtk},
                                           KwinFront{"terminal", WindowKind::XfceTerminal}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KwinDictation, InToggleModeAPressStartsAndTheNextPressStops) {
  Config config = service_upload_config(service.base_url());
  config.hotkey_mode = "toggle";
  ASSERT_NO_FATAL_FAILURE(start_program(config));
  KwinTarget window(WindowKind::NativeGtk, "dunra-test-gtk");
  ASSERT_TRUE(window.started_within());

  ASSERT_NO_FATAL_FAILURE(dictate(KEY_F8, HotkeyMode::Toggle));
  EXPECT_TRUE(spin_until([&] { return window.text() == kKwinText; }, 30s))
      << "the window received '" << visible(window.text()) << "'\n" << dunra->logs();
  EXPECT_FALSE(window.got_f8());
  EXPECT_TRUE(spin_until([] { return !program_records(); }, 10s)) << "the microphone is still open";
}

TEST_F(KwinDictation, ARebindMovesTheShortcutAndTheOldKeyTypesAgain) {
  ASSERT_NO_FATAL_FAILURE(start_program(service_upload_config(service.base_url()), DUNRA_PROBE_BINARY));
  KwinTarget window(WindowKind::NativeGtk, "dunra-test-gtk");
  ASSERT_TRUE(window.started_within());
  PageProbe probe(dunra->probe_socket());
  ASSERT_TRUE(save_hotkey(probe, "F9"));

  ASSERT_TRUE(keyboard->tap(KEY_F8));
  EXPECT_TRUE(spin_until([&] { return window.got_f8(); }, 5s)) << "F8 is still bound\n" << dunra->logs();
  ASSERT_NO_FATAL_FAILURE(dictate(KEY_F9));
  EXPECT_TRUE(spin_until([&] { return window.text() == kKwinText; }, 30s))
      << "the window received '" << visible(window.text()) << "'\n" << dunra->logs();
  EXPECT_EQ(read_text(window.keys()).find("F9\n"), std::string::npos) << "the held F9 reached the window";
}

TEST_F(KwinDictation, TheFrontWindowsClassPicksTheWritingStyle) {
  service.on("/api/dunra/cleanup", FakeHttpReply::json(200, nlohmann::json{{"text", kKwinText}}.dump()));
  Config config = service_upload_config(service.base_url());
  config.cleanup = true;
  config.style.work = {"formal", "thorough"};
  ASSERT_NO_FATAL_FAILURE(start_program(config));
  KwinTarget window(WindowKind::NativeGtk, "dunra-test-slack");  // of the "work" category
  ASSERT_TRUE(window.started_within());

  ASSERT_NO_FATAL_FAILURE(dictate());
  ASSERT_TRUE(spin_until([&] { return !service.requests("POST", "/api/dunra/cleanup").empty(); }, 30s))
      << dunra->logs();
  std::string system =
      nlohmann::json::parse(service.requests("POST", "/api/dunra/cleanup")[0].body, nullptr, false).value("system", "");
  EXPECT_TRUE(system.starts_with(PROMPT_BASE_FORMAL)) << system;
  EXPECT_TRUE(spin_until([&] { return window.text() == kKwinText; }, 30s)) << dunra->logs();
}

bool script_loaded(GDBusConnection* bus) {
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting",
                                                "isScriptLoaded", g_variant_new("(s)", "dunra-frontmost"),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  gboolean loaded = false;
  if (reply) g_variant_get(reply, "(b)", &loaded);
  if (reply) g_variant_unref(reply);
  return loaded;
}

TEST_F(KwinDictation, QuitThroughTheTrayLeavesNoShortcutAndNoScriptBehind) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_TRUE(bus);
  auto tray = std::make_unique<TestWatcher>(bus);
  ASSERT_TRUE(spin_until([&] { return tray->owned; }, 5s));
  ASSERT_NO_FATAL_FAILURE(start_program(service_upload_config(service.base_url())));
  EXPECT_TRUE(script_loaded(bus));
  KwinTarget window(WindowKind::NativeGtk, "dunra-test-gtk");
  ASSERT_TRUE(window.started_within());
  ASSERT_TRUE(spin_until([&] { return !tray->item_name.empty(); }, 10s)) << dunra->logs();

  ASSERT_TRUE(click_menu_item(bus, tray->item_name, "Konec"));
  EXPECT_TRUE(spin_until([&] { return !dunra->running(); }, 10s)) << dunra->logs();
  EXPECT_FALSE(script_loaded(bus));
  ASSERT_TRUE(keyboard->tap(KEY_F8));
  EXPECT_TRUE(spin_until([&] { return window.got_f8(); }, 5s)) << "F8 is still KDE's shortcut after the quit";
  tray.reset();
  g_object_unref(bus);
}

TEST_F(KwinDictation, WithoutTheDesktopEntrysFakeInputTheTextIsCopiedAndNeverReportedPasted) {
  std::filesystem::remove(fake_input_entry(DUNRA_BINARY));
  ASSERT_NO_FATAL_FAILURE(start_program(service_upload_config(service.base_url())));
  KwinTarget window(WindowKind::NativeGtk, "dunra-test-gtk");
  ASSERT_TRUE(window.started_within());

  ASSERT_NO_FATAL_FAILURE(dictate());
  EXPECT_TRUE(spin_until([] { return wayland_clipboard() == kKwinText; }, 20s))
      << "the clipboard holds '" << wayland_clipboard() << "'";
  EXPECT_TRUE(spin_until([&] { return history_has(kKwinText); }, 10s));
  EXPECT_EQ(window.text(), "");
  EXPECT_EQ(dunra->log_text().find(kPastedLine), std::string::npos) << dunra->logs();
  EXPECT_NE(dunra->log_text().find("app.dunra.Dunra.desktop"), std::string::npos) << dunra->logs();
}

}  // namespace
}  // namespace dunra::desktop_test
