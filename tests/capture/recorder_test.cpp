#include "capture/recorder.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <thread>
#include <variant>

#include "capture/recording_serial.h"
#include "core/app.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_desktop.h"
#include "fakes/fake_shell.h"
#include "fakes/fake_toggle_shortcut.h"
#include "support/runtime.h"

namespace dunra {
namespace {

// Keeps spawned tasks without running them; a test runs them when it wants.
class HeldRuntime : public Runtime {
 public:
  std::deque<std::function<void()>> tasks;
  void spawn(std::function<void()> task) override { tasks.push_back(std::move(task)); }
  void spawn_blocking(std::function<void()> work) override { tasks.push_back(std::move(work)); }
};

std::string command_name(const AudioCommand& c) {
  if (std::holds_alternative<AudioStart>(c)) return "Start";
  if (std::holds_alternative<AudioStop>(c)) return "Stop";
  return "SetDevice";
}

struct Recorder {
  FakeShell shell;
  HeldRuntime runtime;
  FakeClock clock;
  App app;
  OnceCell<App*> handle;
  Receiver<AudioCommand> audio_rx;
  std::vector<RecordingHandoff> handoffs;

  explicit Recorder(std::string mode, std::string token = "secret") {
    auto [tx, rx] = make_channel<AudioCommand>();
    audio_rx = std::move(rx);
    auto state = std::make_shared<DunraState>();
    state->audio_tx = std::move(tx);
    state->capture_format = make_shared_guarded(CaptureFormat{2, 44100, SampleKind::I16});
    state->recording = std::make_shared<std::atomic<bool>>(false);
    Config config;
    config.hotkey_mode = std::move(mode);
    config.auth_token = std::move(token);
    state->config = make_shared_guarded(config);
    app.shell = &shell;
    app.runtime = &runtime;
    app.clock = &clock;
    app.state = state;
    handle.set(&app);
  }

  // Feeds the presses (true) and releases (false) through the loop.
  void run(std::vector<bool> events) {
    auto [tx, rx] = make_channel<bool>();
    for (bool e : events) tx.send(e);
    tx.reset();
    recorder_loop(std::move(rx), handle, [this](RecordingHandoff h) { handoffs.push_back(std::move(h)); });
  }
  std::vector<std::string> commands() {
    std::vector<std::string> out;
    while (true) {
      auto [status, c] = audio_rx.try_recv();
      if (!c) return out;
      out.push_back(command_name(*c));
    }
  }
  bool recording() const { return app.state->recording->load(); }
};

TEST(Recorder, HoldModePressStartsReleaseStops) {
  Recorder r("hold");
  auto before = RECORDING_SERIAL.load();
  r.run({true, false});
  EXPECT_EQ(r.commands(), (std::vector<std::string>{"Start", "Stop"}));
  EXPECT_TRUE(r.recording());  // the dictation task clears it
  EXPECT_EQ(RECORDING_SERIAL.load(), before + 1);
  EXPECT_TRUE(r.shell.window("overlay").visible);
  EXPECT_EQ(r.shell.events().at(0).name, "dunra://state");
  EXPECT_EQ(r.shell.events().at(0).payload, "recording");
  ASSERT_EQ(r.handoffs.size(), 1u);
  EXPECT_EQ(r.handoffs[0].format, (CaptureFormat{2, 44100, SampleKind::I16}));
  EXPECT_EQ(r.handoffs[0].serial, before + 1);
  EXPECT_EQ(r.handoffs[0].config.auth_token, "secret");
}

TEST(Recorder, ABusyMainLoopHoldsUpNeitherTheRecordingNorItsRelease) {
  Recorder r("hold");
  r.shell.busy_main();
  std::thread loop([&] { r.run({true, false}); });
  std::vector<std::string> sent;
  for (int i = 0; i < 2; ++i) {
    auto [status, command] = r.audio_rx.recv_timeout(std::chrono::seconds(5));
    if (!command) break;
    sent.push_back(command_name(*command));
  }
  EXPECT_EQ(sent, (std::vector<std::string>{"Start", "Stop"}));
  EXPECT_FALSE(r.shell.window("overlay").visible);
  r.shell.free_main();  // the overlay's showing waited for it
  loop.join();
  EXPECT_TRUE(r.shell.window("overlay").visible);
  EXPECT_EQ(r.handoffs.size(), 1u);
}

TEST(Recorder, ModeTable) {
  struct Case {
    const char* mode;
    std::vector<bool> events;
    std::vector<std::string> commands;
    std::size_t starts;
  } cases[] = {
      // A second press while the last dictation is processed is ignored; its release stops again.
      {"hold", {true, false, true, false}, {"Start", "Stop", "Stop"}, 1},
      {"toggle", {true, false}, {"Start"}, 1},
      {"toggle", {true, false, true, false}, {"Start", "Stop"}, 1},
      // While processing, a toggle press stops again instead of starting.
      {"toggle", {true, true, true}, {"Start", "Stop", "Stop"}, 1},
      {"Toggle", {true, false}, {"Start", "Stop"}, 1},
      {"", {true, false}, {"Start", "Stop"}, 1},
      {"hold", {false}, {}, 0},  // stop only while the flag is set
  };
  for (const auto& c : cases) {
    Recorder r(c.mode);
    r.run(c.events);
    EXPECT_EQ(r.commands(), c.commands) << c.mode;
    EXPECT_EQ(r.handoffs.size(), c.starts) << c.mode;
  }
}

// The desktop's toggle shortcut hands over press and release in turn, one per press of its key:
// the toggle mode then takes them as the hold mode does, or every second press would be lost.
TEST(Recorder, TheDesktopsToggleShortcutTogglesInEitherMode) {
  for (const char* mode : {"toggle", "hold"}) {
    FakeToggleShortcut shortcut;
    shortcut.key = "F8";
    CallJournal journal;
    FakeDesktop desktop(journal);
    desktop.shortcut = &shortcut;
    Recorder r(mode);
    r.app.desktop = &desktop;
    r.run({true, false});
    EXPECT_EQ(r.commands(), (std::vector<std::string>{"Start", "Stop"})) << mode;
  }
}

TEST(Recorder, SignedOutRefusesAndAsksForSignIn) {
  for (const char* token : {"", "  \t"}) {
    Recorder r("hold", token);
    r.run({true, false, true});
    EXPECT_TRUE(r.commands().empty());
    EXPECT_FALSE(r.recording());
    EXPECT_TRUE(r.handoffs.empty());
    auto names = r.shell.event_names();
    EXPECT_EQ(names, (std::vector<std::string>{"dunra://login-required", "dunra://login-required"}));
    EXPECT_TRUE(r.shell.window("menu").visible);
    EXPECT_FALSE(r.shell.window("overlay").visible);
  }
}

TEST(Recorder, EventsBeforeSetUpAreDropped) {
  Recorder r("hold");
  OnceCell<App*> unset;
  auto [tx, rx] = make_channel<bool>();
  tx.send(true);
  tx.reset();
  recorder_loop(std::move(rx), unset, [](RecordingHandoff) { FAIL(); });
  EXPECT_TRUE(r.commands().empty());
  EXPECT_FALSE(r.recording());
}

TEST(KeepOverlayFront, EndsWhenTheSerialChangesOrTheFlagClears) {
  Recorder r("hold");
  r.app.state->recording->store(true);
  auto serial = ++RECORDING_SERIAL;
  int passes = 0;
  r.clock.set_on_sleep([&](Clock::Duration) {
    if (++passes == 3) ++RECORDING_SERIAL;  // a newer recording began
  });
  r.shell.set_visible("overlay", true);
  keep_overlay_front(r.app, serial);
  EXPECT_EQ(passes, 3);
  EXPECT_EQ(r.clock.sleeps(), std::vector<Clock::Duration>(3, std::chrono::milliseconds(300)));
  EXPECT_EQ(r.shell.window("overlay").panel_calls, 3);

  // A hidden overlay is left alone; a cleared flag ends the task at its next pass.
  r.shell.set_visible("overlay", false);
  serial = RECORDING_SERIAL.load();
  r.clock.set_on_sleep([&](Clock::Duration) { r.app.state->recording->store(false); });
  keep_overlay_front(r.app, serial);
  EXPECT_EQ(r.shell.window("overlay").panel_calls, 3);
}

}  // namespace
}  // namespace dunra
