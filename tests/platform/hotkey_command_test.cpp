#include "platform/linux/hotkey_command.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/linux/linux_desktop.h"
#include "platform/platform.h"

namespace dunra {
namespace {

TEST(HotkeyCommand, CommandLines) {
  using Kind = HotkeyCommandLine::Kind;
  struct Case {
    std::vector<std::string> args;
    Kind kind;
    HotkeyAction action;
  };
  const Case cases[] = {
      {{}, Kind::kNone, HotkeyAction::kPress},
      {{"--something-else"}, Kind::kNone, HotkeyAction::kPress},
      {{"--hotkey", "press"}, Kind::kAction, HotkeyAction::kPress},
      {{"--hotkey", "release"}, Kind::kAction, HotkeyAction::kRelease},
      {{"--hotkey", "toggle"}, Kind::kAction, HotkeyAction::kToggle},
      {{"--hotkey"}, Kind::kMisuse, HotkeyAction::kPress},
      {{"--hotkey", "down"}, Kind::kMisuse, HotkeyAction::kPress},
      {{"--hotkey", "Press"}, Kind::kMisuse, HotkeyAction::kPress},
      {{"--hotkey", "press", "extra"}, Kind::kMisuse, HotkeyAction::kPress},
  };
  for (const Case& c : cases) {
    HotkeyCommandLine line = read_hotkey_command_line(c.args);
    EXPECT_EQ(line.kind, c.kind) << ::testing::PrintToString(c.args);
    if (c.kind == Kind::kAction) {
      EXPECT_EQ(line.action, c.action);
    }
  }
  for (HotkeyAction a : {HotkeyAction::kPress, HotkeyAction::kRelease, HotkeyAction::kToggle}) {
    EXPECT_EQ(parse_hotkey_action(hotkey_action_name(a)), a);
  }
}

class HotkeyInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime = std::filesystem::temp_directory_path() / ("dunra-hotkey-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    const char* before = getenv("XDG_RUNTIME_DIR");
    saved = before ? std::optional<std::string>(before) : std::nullopt;
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  }
  void TearDown() override {
    if (saved) setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
    std::filesystem::remove_all(runtime);
  }
  std::filesystem::path runtime;
  std::optional<std::string> saved;
  std::filesystem::path data_dir = "/nonexistent/dunra-hotkey-test-data";
};

TEST_F(HotkeyInstance, WithNoInstanceTheCommandSaysSoAndFails) {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run_instance_command(data_dir, {"--hotkey", "press"}), 1);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("Dunra neběží"), std::string::npos);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run_instance_command(data_dir, {"--hotkey", "hold"}), 2);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("--hotkey press|release|toggle"), std::string::npos);
  EXPECT_EQ(run_instance_command(data_dir, {}), std::nullopt);
}

TEST_F(HotkeyInstance, TheRunningInstanceGetsEachActionAndNoSecondLaunch) {
  LinuxDesktop desktop(data_dir);
  int launches = 0;
  ASSERT_EQ(desktop.claim_single_instance([&] { ++launches; }).value(), InstanceRole::First);
  std::vector<HotkeyAction> got;
  desktop.on_hotkey_command([&](HotkeyAction a) { got.push_back(a); });

  std::atomic<int> sent{0};
  std::thread sender([&] {
    for (const char* action : {"press", "release", "toggle"}) {
      EXPECT_EQ(run_instance_command(data_dir, {"--hotkey", action}), 0);
      ++sent;
    }
  });
  for (int i = 0; i < 500 && got.size() < 3; ++i) g_main_context_iteration(nullptr, FALSE), g_usleep(2000);
  sender.join();
  EXPECT_EQ(got, (std::vector<HotkeyAction>{HotkeyAction::kPress, HotkeyAction::kRelease, HotkeyAction::kToggle}));
  EXPECT_EQ(launches, 0);
}

// Where the instance hears the hotkey itself (X11), it takes no command: the sender says so and fails.
TEST_F(HotkeyInstance, AnInstanceThatHearsTheKeyItselfRefusesTheCommand) {
  LinuxDesktop desktop(data_dir);
  int launches = 0;
  ASSERT_EQ(desktop.claim_single_instance([&] { ++launches; }).value(), InstanceRole::First);

  std::optional<int> code;
  std::string said;
  std::atomic<bool> done{false};
  ::testing::internal::CaptureStderr();
  std::thread sender([&] {
    code = run_instance_command(data_dir, {"--hotkey", "toggle"});
    done = true;
  });
  for (int i = 0; i < 3000 && !done; ++i) g_main_context_iteration(nullptr, FALSE), g_usleep(2000);
  sender.join();
  said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 1);
  EXPECT_NE(said.find("slyší klávesu sama"), std::string::npos) << said;
  EXPECT_EQ(launches, 0);
}

}  // namespace
}  // namespace dunra
