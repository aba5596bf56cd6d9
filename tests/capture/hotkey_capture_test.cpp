#include "capture/hotkey_capture.h"

#include <gtest/gtest.h>

#include "capture/keyboard_commands.h"
#include "key_listener_fixture.h"

namespace dunra {
namespace {

using HotkeyCapture = KeyListenerTest;

std::vector<std::string> captured_texts(FakeShell& shell) {
  std::vector<std::string> out;
  for (const auto& e : shell.events()) {
    EXPECT_EQ(e.name, "dunra://hotkey-captured");
    out.push_back(e.payload.get<std::string>());
  }
  return out;
}

TEST_F(HotkeyCapture, FirstCompleteCombinationBecomesTheText) {
  struct Case {
    const char* what;
    std::vector<KeyEvent> strokes;
    const char* text;
  };
  const Case cases[] = {
      {"shift then a", {flags(kLeftShift, true), key_down(kA)}, "Shift+A"},
      {"right cmd and option, then k",
       {flags(kRightCmd, true), flags(kRightOption, true), key_down(kK)}, "Alt+Cmd+K"},
      {"fn alone", {flags(kFn, true), flags(kFn, false)}, "Fn"},
      {"ctrl, shift, shift up",
       {flags(kLeftCtrl, true), flags(kLeftShift, true), flags(kLeftShift, false)}, "Ctrl+Shift"},
      {"caps lock on, ctrl collected", {flags(kLeftCtrl, true), flags(kCaps, true)}, "Ctrl+CapsLock"},
      {"key-up with nothing collected goes on", {key_up(kA), key_up(kF8), key_down(kF8)}, "F8"},
      {"unknown key collects nothing", {key_down(51), key_up(51), key_down(kA)}, "A"},
  };
  for (const Case& c : cases) {
    pages().clear();
    begin_hotkey_capture();
    hear(c.strokes);
    EXPECT_EQ(captured_texts(pages()), std::vector<std::string>{c.text}) << c.what;
    EXPECT_FALSE(CAPTURE_MODE) << c.what;
  }
}

TEST_F(HotkeyCapture, TextOrdersModifiersThenNamesInByteOrder) {
  EXPECT_EQ(hotkey_capture_text({65, 20, 162, 255, 92, 161, 165}), "Fn+Ctrl+Alt+Shift+Cmd+A+CapsLock");
  EXPECT_EQ(hotkey_capture_text({220, 13, 119}), "Backslash+Enter+F8");
  EXPECT_EQ(hotkey_capture_text({8, 135}), "");
  EXPECT_EQ(hotkey_capture_text({}), "");
}

TEST_F(HotkeyCapture, CaptureNeitherFiresNorChangesTheBinding) {
  begin_hotkey_capture();
  hear({key_down(kF8), key_up(kF8)});
  EXPECT_EQ(captured_texts(pages()), std::vector<std::string>{"F8"});
  EXPECT_EQ(sent(), std::vector<bool>{});
  EXPECT_TRUE(pressed().empty());
  hear({key_down(kF8)});  // the binding is matched again once capture ended
  EXPECT_EQ(sent(), std::vector<bool>{true});
}

TEST_F(HotkeyCapture, KeyReleasedDuringCaptureIsNotLeftHeld) {
  hear({flags(kLeftShift, true), key_down(kF8)});
  EXPECT_EQ(sent(), std::vector<bool>{true});
  begin_hotkey_capture();
  hear({key_up(kF8), flags(kLeftShift, false)});
  EXPECT_TRUE(pressed().empty());
  cancel_hotkey_capture();
  EXPECT_EQ(sent(), std::vector<bool>{false});
  hear({key_down(kF8)});
  EXPECT_EQ(sent(), std::vector<bool>{true});
}

TEST_F(HotkeyCapture, EndingACaptureLeavesNoKeyHeld) {
  hear({key_down(kF8)});
  EXPECT_EQ(sent(), std::vector<bool>{true});
  begin_hotkey_capture();
  hear({key_down(kA)});
  EXPECT_TRUE(pressed().empty());
  EXPECT_EQ(sent(), std::vector<bool>{false});
}

TEST_F(HotkeyCapture, SecondBeginStartsOver) {
  begin_hotkey_capture();
  hear({flags(kLeftCtrl, true)});
  begin_hotkey_capture();
  hear({flags(kLeftCtrl, false)});  // nothing collected any more
  EXPECT_TRUE(CAPTURE_MODE);
  hear({key_down(kA)});
  EXPECT_EQ(captured_texts(pages()), std::vector<std::string>{"A"});
}

TEST_F(HotkeyCapture, CancelWithNothingCapturedGoesBackToMatching) {
  cancel_hotkey_capture();
  EXPECT_FALSE(CAPTURE_MODE);
  begin_hotkey_capture();
  hear({flags(kLeftCtrl, true)});
  cancel_hotkey_capture();
  hear({flags(kLeftCtrl, false), key_down(kF8)});
  EXPECT_TRUE(pages().events().empty());
  EXPECT_EQ(sent(), std::vector<bool>{true});
}

TEST_F(HotkeyCapture, CaptureIsLogged) {
  begin_hotkey_capture();
  hear({flags(kLeftShift, true), key_down(kA)});
  EXPECT_NE(log_text().find("] mac: hotkey captured: Shift+A\n"), std::string::npos);
}

// Runs in a fresh process (the handle is set once per process): before the set-up step filled
// the application handle, a capture ends and is logged, and nothing is reported.
TEST(HotkeyCaptureBeforeSetUp, IsOnlyLogged) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        TempDir home;
        ScopedHome home_env(home.path().string());
        FakeClock clock;
        begin_hotkey_capture();
        for (const KeyEvent& e : {flags(kLeftShift, true), key_down(kA)}) handle_tap_event(e, clock);
        bool logged = read_log_text().find("] mac: hotkey captured: Shift+A\n") != std::string::npos;
        std::exit(!CAPTURE_MODE && logged && !app_handle_cell().get() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(HotkeyCapture, CommandsReplyNull) {
  CommandTable table;
  register_keyboard_commands(table);
  for (const char* name : {"begin_hotkey_capture", "cancel_hotkey_capture"}) {
    const CommandSpec* spec = table.find(name);
    ASSERT_NE(spec, nullptr) << name;
    EXPECT_EQ(spec->runs, CommandRuns::Main);
    auto reply = spec->handler(app, CommandArgs(name, nlohmann::json::object()));
    ASSERT_TRUE(reply) << name;
    EXPECT_TRUE(reply->is_null());
    EXPECT_EQ(CAPTURE_MODE, std::string_view(name) == "begin_hotkey_capture");
  }
}

}  // namespace
}  // namespace dunra
