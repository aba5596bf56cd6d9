#include "capture/hotkey_grab.h"

#include <gtest/gtest.h>

#include "key_listener_fixture.h"

namespace dunra {
namespace {

TEST(KeptKeyFor, TheOneKeyWithItsModifiersOrNone) {
  struct Case {
    const char* hotkey;
    std::optional<KeptKey> kept;
  };
  const Case cases[] = {
      {"F8", KeptKey{kF8, 0}},
      {"Ctrl+F8", KeptKey{kF8, kModControl}},
      {"Alt+Shift+K", KeptKey{kK, kModAlt | kModShift}},
      {"Cmd+Ctrl+A", KeptKey{kA, kModSuper | kModControl}},
      {"A", KeptKey{kA, 0}},
      // Modifiers alone are only listened to.
      {"Ctrl", std::nullopt},
      {"Shift", std::nullopt},
      {"Ctrl+Alt", std::nullopt},
      {"CapsLock", std::nullopt},
      {"Fn", std::nullopt},
      {"Fn+F8", std::nullopt},
      {"Ctrl+CapsLock", std::nullopt},
      // No one key to keep, or one the listener never hears.
      {"F8+F9", std::nullopt},
      {"", std::nullopt},
      {"Numpad5", std::nullopt},
      // The program's own chords.
      {"Ctrl+V", std::nullopt},
      {"Ctrl+C", std::nullopt},
      {"Shift+Insert", std::nullopt},
      // Kept with more modifiers held too, these would take the program's own chords.
      {"V", std::nullopt},
      {"C", std::nullopt},
      {"Insert", std::nullopt},
      {"Ctrl+Shift+V", KeptKey{9, kModControl | kModShift}},
  };
  for (const auto& c : cases) EXPECT_EQ(kept_key_for(parse_hotkey(c.hotkey)), c.kept) << c.hotkey;
}

class KeepHotkey : public KeyListenerTest {
 protected:
  void SetUp() override {
    KeyListenerTest::SetUp();
    set_keeping_source(&source);
  }
  void TearDown() override { set_keeping_source(nullptr); }
  FakeKeyboardSource source;
};

TEST_F(KeepHotkey, TheKeptKeyFollowsTheBinding) {
  rebind_hotkey("Ctrl+F8");
  rebind_hotkey("Shift");
  rebind_hotkey("K");
  EXPECT_EQ(source.kept, (std::vector<std::optional<KeptKey>>{KeptKey{kF8, kModControl}, std::nullopt, KeptKey{kK, 0}}));
  set_keeping_source(nullptr);
  rebind_hotkey("F8");  // nothing listens: nothing to keep it
  EXPECT_EQ(source.kept.size(), 3u);
}

// Another program may let the key go: a press of it, while only listened to, tries again.
TEST_F(KeepHotkey, APressOfAKeyAnotherProgramKeptTriesToKeepItAgain) {
  source.refused = KeptKey{kF8, 0};
  rebind_hotkey("F8");
  handle_tap_event(key_down(kK), clock);
  EXPECT_EQ(source.kept.size(), 1u) << "another key's press changes nothing";
  source.refused.reset();
  handle_tap_event(key_down(kF8), clock);
  handle_tap_event(key_up(kF8), clock);
  handle_tap_event(key_down(kF8), clock);
  EXPECT_EQ(source.kept, (std::vector<std::optional<KeptKey>>{KeptKey{kF8, 0}, KeptKey{kF8, 0}}))
      << "kept again once, then no more tries";
}

TEST_F(KeepHotkey, AKeyAnotherProgramKeepsIsLoggedOnce) {
  source.refused = KeptKey{kK, kModControl | kModAlt};
  rebind_hotkey("Ctrl+Alt+K");
  rebind_hotkey("F8");
  rebind_hotkey("Ctrl+Alt+K");
  auto log = log_text();
  const std::string line = "hotkey: klávesu Ctrl+Alt+K drží jiný program";
  ASSERT_NE(log.find(line), std::string::npos) << log;
  EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << log;
  // Still listened to.
  handle_tap_event(flags(kLeftCtrl, true), clock);
  handle_tap_event(flags(58, true), clock);
  handle_tap_event(key_down(kK), clock);
  EXPECT_EQ(sent(), std::vector<bool>{true});
}

}  // namespace
}  // namespace dunra
