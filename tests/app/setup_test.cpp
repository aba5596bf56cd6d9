#include "app/setup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "capture/hotkey_binding.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_shell.h"
#include "fakes/inline_runtime.h"

namespace dunra {
namespace {

class TrayShell : public FakeShell {
 public:
  Result<void> build_tray(const TraySpec& spec, std::function<void(std::string_view)> on_menu,
                          std::function<void(const TrayEvent&)> on_event) override {
    tray = spec;
    tray_menu = std::move(on_menu);
    tray_event = std::move(on_event);
    if (!tray_works) return fail("no tray");
    return {};
  }
  // Lets a test wait for an emit from another thread.
  bool emit(std::string_view event, const nlohmann::ordered_json& payload) override {
    bool ok = FakeShell::emit(event, payload);
    std::lock_guard lock(emitted_mutex);
    emitted.notify_all();
    return ok;
  }

  std::optional<TraySpec> tray;
  std::function<void(std::string_view)> tray_menu;
  std::function<void(const TrayEvent&)> tray_event;
  bool tray_works = true;
  std::mutex emitted_mutex;
  std::condition_variable emitted;
};

class RecordingDesktop : public Desktop {
 public:
  void open_url(const std::string&) override {}
  Result<void> set_autostart(bool on) override {
    autostart = on;
    return fail("ignored");
  }
  std::optional<bool> autostart;
};

struct SetupFixture : ::testing::Test {
  SetupFixture() {
    app.shell = &shell;
    app.desktop = &desktop;
    app.clock = &clock;
    app.runtime = &runtime;
    app.state = std::make_shared<DunraState>();
    app.state->config = make_shared_guarded<Config>();
  }
  void set_config(bool onboarded, std::string token, bool autostart = true) {
    auto& c = app.state->config->value;
    c.onboarded = onboarded;
    c.auth_token = std::move(token);
    c.autostart = autostart;
  }
  TrayShell shell;
  RecordingDesktop desktop;
  FakeClock clock;
  App app;
  InlineRuntime runtime;  // last: its jobs finish before the rest goes
};

TEST_F(SetupFixture, FirstStartShowsOnlyOnboardingAndBuildsTheTray) {
  set_config(false, "");
  ASSERT_TRUE(set_up_windows_and_tray(app));
  EXPECT_EQ(shell.log(), (std::vector<std::string>{"show onboarding", "activate"}));
  EXPECT_TRUE(shell.events().empty());
  EXPECT_EQ(desktop.autostart, true);
  ASSERT_TRUE(shell.tray);
  EXPECT_EQ(shell.tray->tooltip, "Dunra — mluv a piš");
  EXPECT_FALSE(shell.tray->menu_on_left_click);
  ASSERT_EQ(shell.tray->menu.size(), 3u);
  EXPECT_EQ(shell.tray->menu[0].id, "open");
  EXPECT_EQ(shell.tray->menu[0].text, "Otevřít Dunru");
  EXPECT_EQ(shell.tray->menu[1].id, "settings");
  EXPECT_EQ(shell.tray->menu[1].text, "Nastavení…");
  EXPECT_EQ(shell.tray->menu[2].id, "quit");
  EXPECT_EQ(shell.tray->menu[2].text, "Konec");
}

TEST_F(SetupFixture, OnboardedAndSignedOutPromptsAfterTheDelay) {
  for (std::string token : {"", " \t\u00a0"}) {
    shell.clear();
    set_config(true, token, false);
    ASSERT_TRUE(set_up_windows_and_tray(app));
    std::unique_lock lock(shell.emitted_mutex);
    ASSERT_TRUE(shell.emitted.wait_for(lock, std::chrono::seconds(10), [&] { return !shell.events().empty(); }));
    EXPECT_EQ(shell.event_names(), std::vector<std::string>{"dunra://login-required"});
    EXPECT_TRUE(shell.events()[0].payload.is_null());
    EXPECT_EQ(shell.log(), (std::vector<std::string>{"show menu", "activate", "emit dunra://login-required"}));
    EXPECT_EQ(desktop.autostart, false);
  }
  auto sleeps = clock.sleeps();
  ASSERT_FALSE(sleeps.empty());
  EXPECT_EQ(sleeps[0], std::chrono::milliseconds(1800));
}

TEST_F(SetupFixture, OnboardedAndSignedInShowsNothingAndBindsTheHotkey) {
  set_config(true, "token");
  app.state->config->value.hotkey = "Ctrl+F9";
  ASSERT_TRUE(set_up_windows_and_tray(app));
  EXPECT_TRUE(shell.log().empty());
  EXPECT_TRUE(clock.sleeps().empty());
  {
    std::lock_guard lock(HOTKEY_BINDING.mutex);
    EXPECT_EQ(HOTKEY_BINDING.binding, parse_hotkey("Ctrl+F9"));
  }
  rebind_hotkey("F8");
}

TEST_F(SetupFixture, ATrayThatCannotBeBuiltFailsTheSetup) {
  set_config(true, "token");
  shell.tray_works = false;
  EXPECT_FALSE(set_up_windows_and_tray(app));
}

TEST_F(SetupFixture, TrayHandlers) {
  struct Case {
    const char* id;
    std::vector<std::string> log;
    std::optional<int> exit;
  } menu_cases[] = {
      {"open", {"show menu", "activate"}, std::nullopt},
      {"settings", {"show settings", "activate"}, std::nullopt},
      {"quit", {}, 0},
      {"Quit", {}, std::nullopt},
  };
  for (const auto& c : menu_cases) {
    shell.clear();
    shell.exit_code.reset();
    on_tray_menu(app, c.id);
    EXPECT_EQ(shell.log(), c.log) << c.id;
    EXPECT_EQ(shell.exit_code, c.exit) << c.id;
  }

  const TrayEvent left_up{TrayEventKind::Click, MouseButton::Left, MouseButtonState::Up};
  shell.clear();
  on_tray_click(app, left_up);
  EXPECT_EQ(shell.log(), (std::vector<std::string>{"show menu", "activate"}));
  for (TrayEvent ignored : {TrayEvent{TrayEventKind::Click, MouseButton::Left, MouseButtonState::Down},
                            TrayEvent{TrayEventKind::Click, MouseButton::Right, MouseButtonState::Up},
                            TrayEvent{TrayEventKind::DoubleClick, MouseButton::Left, MouseButtonState::Up},
                            TrayEvent{TrayEventKind::Enter, MouseButton::Left, MouseButtonState::Up}}) {
    shell.clear();
    on_tray_click(app, ignored);
    EXPECT_TRUE(shell.log().empty());
  }
}

TEST_F(SetupFixture, WindowsAreShownHiddenAndBroughtForward) {
  on_second_instance(app);
  EXPECT_EQ(shell.log(), (std::vector<std::string>{"show settings", "activate"}));
  hide_on_close(app, "settings", WindowEvent::CloseRequested);
  EXPECT_FALSE(shell.window("settings").visible);
  shell.clear();
  show_window(app, "nowhere");
  EXPECT_EQ(shell.log(), std::vector<std::string>{"activate"});
  shell.loop_alive = false;
  shell.clear();
  show_window(app, "menu");  // the failed post is ignored
  EXPECT_TRUE(shell.log().empty());
}

TEST(DefaultIcon, IsA32PixelSquareWithTransparentCorners) {
  TrayIconImage icon = tray_spec().icon;
  ASSERT_EQ(icon.width, 32);
  ASSERT_EQ(icon.height, 32);
  ASSERT_EQ(icon.rgba.size(), 4096u);
  for (int corner : {0, 31, 31 * 32, 32 * 32 - 1}) EXPECT_EQ(icon.rgba[corner * 4 + 3], 0);
  EXPECT_EQ(icon.rgba[(16 * 32 + 16) * 4 + 3], 255);
}

}  // namespace
}  // namespace dunra
