// Dictation by the real program on sway (the test desktop's --sway session), the hotkey pressed
// on the session's keyboard: held with foot, a native GTK window or an XWayland xterm in front,
// each gets exactly the text, none of the hotkey's own key, and keeps the keyboard focus; the
// microphone closes once the dictation ended. Toggle mode; a rebind moves the compositor's
// binding, and the quit leaves none; the front window's app_id picks the writing style. With no
// way to type (no virtual keyboard) the text is copied, never reported pasted; and the X11 road
// under XWayland never reports a paste into a native window as a success.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "desktop/page_probe.h"
#include "desktop/sway_desktop_support.h"
#include "desktop/tray_under_test.h"
#include "desktop/wayland_dictation_fixture.h"
#include "pipeline/cleanup_prompt.h"

namespace dunra::desktop_test {
namespace {

constexpr const char* kSwayText = "Žluťoučký kůň úpěl ďábelské ódy — 日本 ✓";

class SwayDictation : public WaylandDictation {
 protected:
  void SetUp() override {
    if (!in_sway_session()) GTEST_SKIP() << "runs in scripts/test-desktop --sway";
    prepare(kSwayText, "dobrý den, tohle je diktování na waylandu");
  }

  // The program, ended by SIGTERM at the end of a test, leaves its bindings in the compositor:
  // they go here, so that each test starts from a compositor without them.
  void TearDown() override {
    dunra.reset();
    if (in_sway_session()) {
      for (const char* key : {"74", "75"}) {  // F8, F9
        swaymsg({std::string("unbindcode --no-repeat ") + key + "; unbindcode --release " + key});
      }
    }
  }

  // A dictation with `key` (held for `hold` at least, or pressed twice in toggle mode), the
  // focus of `watch`'s window looked at all the while.
  void dictate_watched(FocusWatch& watch, unsigned key = KEY_F8, HotkeyMode mode = HotkeyMode::Hold) {
    auto pressed = std::chrono::steady_clock::now();
    dictate(key, mode, [&] {
      watch.watch_for(std::chrono::duration_cast<std::chrono::milliseconds>(
          hold - (std::chrono::steady_clock::now() - pressed)));
    });
  }
};

struct Front {
  const char* name;
  WindowKind kind;
  const char* id;  // foot's own app_id, by which the program knows a terminal
};

void PrintTo(const Front& front, std::ostream* out) { *out << front.name; }

class SwayHeldHotkey : public SwayDictation, public ::testing::WithParamInterface<Front> {};

TEST_P(SwayHeldHotkey, TheTextArrivesExactlyTheFocusStaysAndTheMicrophoneCloses) {
  ASSERT_NO_FATAL_FAILURE(start_program(service_upload_config(service.base_url())));
  SwayTarget target(GetParam().kind, GetParam().id);
  ASSERT_TRUE(target.ready()) << GetParam().name << " did not start";
  ASSERT_TRUE(target.focus());

  FocusWatch watch(target);
  ASSERT_NO_FATAL_FAILURE(dictate_watched(watch));
  bool arrived = watch.watch_until([&] { return target.text() == kSwayText; }, 30s);
  EXPECT_TRUE(arrived) << GetParam().name << " received '" << visible(target.text()) << "'\n" << dunra->logs();
  EXPECT_FALSE(target.got_f8()) << "the held hotkey reached the window";
  EXPECT_EQ(watch.lost(), 0) << "the window lost the focus at " << watch.lost() << " of " << watch.looks()
                             << " looks";
  EXPECT_TRUE(spin_until([&] { return history_has(kSwayText); }, 10s));
  EXPECT_TRUE(spin_until([] { return !program_records(); }, 10s)) << "the microphone is still open";
}

INSTANTIATE_TEST_SUITE_P(Fronts, SwayHeldHotkey,
                         ::testing::Values(Front{"foot", WindowKind::Foot, "foot"},
                                           Front{"gtk", WindowKind::NativeGtk, "dunra-test-gtk"},
                                           Front{"xterm", WindowKind::XWaylandXterm, "dunra-test-xterm"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SwayDictation, InToggleModeAPressStartsAndTheNextPressStops) {
  Config config = service_upload_config(service.base_url());
  config.hotkey_mode = "toggle";
  ASSERT_NO_FATAL_FAILURE(start_program(config));
  SwayTarget foot(WindowKind::Foot, "foot");
  ASSERT_TRUE(foot.ready() && foot.focus());

  FocusWatch watch(foot);
  ASSERT_NO_FATAL_FAILURE(dictate_watched(watch, KEY_F8, HotkeyMode::Toggle));
  EXPECT_TRUE(watch.watch_until([&] { return foot.text() == kSwayText; }, 30s))
      << "foot received '" << visible(foot.text()) << "'\n" << dunra->logs();
  EXPECT_FALSE(foot.got_f8());
  EXPECT_EQ(watch.lost(), 0);
  EXPECT_TRUE(spin_until([] { return !program_records(); }, 10s)) << "the microphone is still open";
}

TEST_F(SwayDictation, ARebindMovesTheCompositorsBindingAndTheOldKeyTypesAgain) {
  ASSERT_NO_FATAL_FAILURE(start_program(service_upload_config(service.base_url()), DUNRA_PROBE_BINARY));
  SwayTarget foot(WindowKind::Foot, "foot");
  ASSERT_TRUE(foot.ready() && foot.focus());
  PageProbe probe(dunra->probe_socket());
  ASSERT_TRUE(save_hotkey(probe, "F9"));

  ASSERT_TRUE(keyboard->tap(KEY_F8));
  EXPECT_TRUE(spin_until([&] { return foot.got_f8(); }, 5s)) << "F8 is still bound\n" << dunra->logs();
  FocusWatch watch(foot);
  ASSERT_NO_FATAL_FAILURE(dictate_watched(watch, KEY_F9));
  const std::string expected = std::string("\x1b[19~") + kSwayText;
  EXPECT_TRUE(watch.watch_until([&] { return foot.text() == expected; }, 30s))
      << "foot received '" << visible(foot.text()) << "'\n" << dunra->logs();
  EXPECT_EQ(foot.text().find("\x1b[20~"), std::string::npos) << "the held F9 reached foot";
}

TEST_F(SwayDictation, TheFrontWindowsAppIdPicksTheWritingStyle) {
  service.on("/api/dunra/cleanup", FakeHttpReply::json(200, nlohmann::json{{"text", kSwayText}}.dump()));
  Config config = service_upload_config(service.base_url());
  config.cleanup = true;
  config.style.work = {"formal", "thorough"};
  ASSERT_NO_FATAL_FAILURE(start_program(config));
  // An application id of the "work" category; any other window would get the casual default.
  SwayTarget window(WindowKind::NativeGtk, "dunra-test-slack");
  ASSERT_TRUE(window.ready() && window.focus());

  FocusWatch watch(window);
  ASSERT_NO_FATAL_FAILURE(dictate_watched(watch));
  ASSERT_TRUE(spin_until([&] { return !service.requests("POST", "/api/dunra/cleanup").empty(); }, 30s))
      << dunra->logs();
  std::string system =
      nlohmann::json::parse(service.requests("POST", "/api/dunra/cleanup")[0].body, nullptr, false).value("system", "");
  EXPECT_TRUE(system.starts_with(PROMPT_BASE_FORMAL)) << system;
  EXPECT_NE(system.find(PROMPT_LENGTH_THOROUGH), std::string::npos) << system;
  EXPECT_TRUE(watch.watch_until([&] { return window.text() == kSwayText; }, 30s)) << dunra->logs();
}

TEST_F(SwayDictation, QuitThroughTheTrayLeavesNoBindingBehind) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_TRUE(bus);
  auto tray = std::make_unique<TestWatcher>(bus);
  ASSERT_TRUE(spin_until([&] { return tray->owned; }, 5s));
  ASSERT_NO_FATAL_FAILURE(start_program(service_upload_config(service.base_url())));
  SwayTarget foot(WindowKind::Foot, "foot");
  ASSERT_TRUE(foot.ready() && foot.focus());
  ASSERT_TRUE(spin_until([&] { return !tray->item_name.empty(); }, 10s)) << dunra->logs();
  // Bound while it runs: the key never reaches foot.
  ASSERT_TRUE(keyboard->tap(KEY_F8));
  spin_until([] { return false; }, 1s);
  EXPECT_FALSE(foot.got_f8()) << "F8 is not bound while the program runs";

  ASSERT_TRUE(click_menu_item(bus, tray->item_name, "Konec"));
  EXPECT_TRUE(spin_until([&] { return !dunra->running(); }, 10s)) << dunra->logs();
  ASSERT_TRUE(foot.focus());
  ASSERT_TRUE(keyboard->tap(KEY_F8));
  EXPECT_TRUE(spin_until([&] { return foot.got_f8(); }, 5s))
      << "F8 is still bound after the quit; foot received '" << visible(foot.text()) << "'";
  tray.reset();
  g_object_unref(bus);
}

// The program's switch that hides globals of the compositor from it, as a desktop without them.
constexpr const char* kHiddenGlobals = "DUNRA_WAYLAND_HIDDEN_GLOBALS";

TEST_F(SwayDictation, WithNoWayToTypeTheTextIsCopiedKeptAndNeverReportedPasted) {
  ASSERT_NO_FATAL_FAILURE(start_program(service_upload_config(service.base_url()), DUNRA_PROBE_BINARY,
                                        {{kHiddenGlobals, "zwp_virtual_keyboard_manager_v1, org.freedesktop.portal.RemoteDesktop"}}));
  ASSERT_EQ(dunra->log_text().find("vkládání přes virtuální klávesnici"), std::string::npos)
      << kHiddenGlobals << " did not hide the virtual keyboard\n" << dunra->logs();
  EXPECT_NE(dunra->log_text().find("nedovoluje psát klávesy"), std::string::npos) << dunra->logs();
  SwayTarget window(WindowKind::NativeGtk, "dunra-test-gtk");
  ASSERT_TRUE(window.ready() && window.focus());

  FocusWatch watch(window);
  ASSERT_NO_FATAL_FAILURE(dictate_watched(watch));
  PageProbe probe(dunra->probe_socket());
  EXPECT_TRUE(probe.wait_for("overlay", "document.body.innerText.includes('Ctrl+V')", 30s))
      << probe.eval("overlay", "return document.body.innerText").dump() << dunra->logs();
  EXPECT_TRUE(spin_until([] { return wayland_clipboard() == kSwayText; }, 10s))
      << "the clipboard holds '" << wayland_clipboard() << "'";
  EXPECT_TRUE(spin_until([&] { return history_has(kSwayText); }, 10s));
  EXPECT_EQ(window.text(), "");
  EXPECT_EQ(dunra->log_text().find(kPastedLine), std::string::npos) << dunra->logs();
  EXPECT_EQ(watch.lost(), 0);
}

// The program on XWayland alone (the X11 road, as a session without Wayland parts would run it):
// the hotkey is heard in an X window, but the text comes once a native window is in front, which
// no X11 chord reaches.
TEST_F(SwayDictation, TheX11RoadNeverReportsAPasteIntoANativeWindowAsASuccess) {
  service.on("/api/dunra/transcribe",
             FakeHttpReply::held(FakeHttpReply::json(200, nlohmann::json{{"text", kSwayText}}.dump())));
  SwayTarget xterm(WindowKind::XWaylandXterm, "dunra-test-xterm");
  SwayTarget native(WindowKind::NativeGtk, "dunra-test-gtk");
  ASSERT_TRUE(xterm.ready() && native.ready());
  {
    ScopedEnv no_wayland("WAYLAND_DISPLAY", std::nullopt);
    ScopedEnv no_sway("SWAYSOCK", std::nullopt);
    ASSERT_NO_FATAL_FAILURE(start_program(service_upload_config(service.base_url())));
  }
  ASSERT_TRUE(xterm.focus());
  FocusWatch watch(xterm);
  ASSERT_NO_FATAL_FAILURE(dictate_watched(watch));
  ASSERT_TRUE(native.focus());
  service.release_held();

  ASSERT_TRUE(spin_until([&] { return history_has(kSwayText); }, 30s)) << dunra->logs();
  spin_until([] { return false; }, 2s);  // a paste would have arrived by now
  EXPECT_EQ(native.text(), "");
  EXPECT_EQ(dunra->log_text().find(kPastedLine), std::string::npos) << dunra->logs();
}

}  // namespace
}  // namespace dunra::desktop_test
