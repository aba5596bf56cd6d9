#include "capture/key_listener.h"

#include <gtest/gtest.h>

#include <thread>

#include "capture/own_key_events.h"
#include "capture/paste.h"
#include "key_listener_fixture.h"

namespace dunra {
namespace {

using KeyListener = KeyListenerTest;

TEST_F(KeyListener, CombinationSendsOnlyChangesOfItsHeldState) {
  rebind_hotkey("Ctrl+F8");
  hear({flags(kLeftCtrl, true)});
  EXPECT_EQ(sent(), std::vector<bool>{});
  hear({key_down(kF8)});
  EXPECT_EQ(sent(), std::vector<bool>{true});
  hear({key_down(kF8), key_down(kF8)});  // auto-repeat
  EXPECT_EQ(sent(), std::vector<bool>{});
  hear({flags(kLeftCtrl, false)});
  EXPECT_EQ(sent(), std::vector<bool>{false});
  hear({key_up(kF8)});
  EXPECT_EQ(sent(), std::vector<bool>{});
  EXPECT_TRUE(pressed().empty());
}

TEST_F(KeyListener, ExtraHeldKeysDoNotPreventAMatch) {
  hear({flags(kLeftShift, true), key_down(kF8), key_up(kF8)});
  EXPECT_EQ(sent(), (std::vector<bool>{true, false}));
}

TEST_F(KeyListener, EitherKeyOfAPairCounts) {
  rebind_hotkey("Shift+F8");
  hear({flags(kRightShift, true), key_down(kF8), flags(kLeftShift, true), flags(kRightShift, false)});
  EXPECT_EQ(sent(), std::vector<bool>{true});
  hear({flags(kLeftShift, false)});
  EXPECT_EQ(sent(), std::vector<bool>{false});
}

TEST_F(KeyListener, CapsLockIsHeldWhileItsLockIsOn) {
  rebind_hotkey("CapsLock");
  hear({flags(kCaps, true)});
  EXPECT_EQ(sent(), std::vector<bool>{true});
  hear({flags(kCaps, false)});
  EXPECT_EQ(sent(), std::vector<bool>{false});
}

TEST_F(KeyListener, UnknownKeysAndUnmatchableBindingsNeverFire) {
  hear({key_down(51), key_down(127)});
  EXPECT_TRUE(pressed().empty());
  rebind_hotkey("Home");  // no listener key maps to it
  hear({key_down(115), key_down(kF8)});
  rebind_hotkey("");
  hear({key_up(kF8), key_down(kF8)});
  EXPECT_EQ(sent(), std::vector<bool>{});
}

TEST_F(KeyListener, ResetForgetsHeldKeysWithoutSending) {
  hear({key_down(kF8)});
  EXPECT_EQ(sent(), std::vector<bool>{true});
  reset_held_keys();
  EXPECT_TRUE(pressed().empty());
  EXPECT_FALSE(HOTKEY_DOWN);
  hear({key_up(kF8)});
  EXPECT_EQ(sent(), std::vector<bool>{});
  hear({key_down(kF8)});
  EXPECT_EQ(sent(), std::vector<bool>{true});
}

// The source hears the chord the way the injector typed it: the command modifier as a flags
// change, the letter as a press and a release.
std::vector<KeyEvent> as_heard(const std::vector<FakeKeyInjector::Typed>& typed) {
  std::vector<KeyEvent> out;
  for (auto t : typed) {
    if (t.code == 55) out.push_back(flags(55, t.down));
    else out.push_back(t.down ? key_down(t.code) : key_up(t.code));
  }
  return out;
}

TEST_F(KeyListener, OwnChordIsIgnoredAndTheSameKeysFromElsewhereAreHeard) {
  rebind_hotkey("Cmd+V");
  cmd_combo(app, kKeyV);
  auto chord = as_heard(injector.typed());
  ASSERT_EQ(chord.size(), 4u);
  for (const KeyEvent& e : chord) handle_tap_event(e, clock);
  EXPECT_TRUE(pressed().empty());
  EXPECT_EQ(sent(), std::vector<bool>{});
  // Each registration is used up: the same strokes typed by someone else count.
  for (const KeyEvent& e : chord) handle_tap_event(e, clock);
  EXPECT_EQ(sent(), (std::vector<bool>{true, false}));
}

TEST_F(KeyListener, ForeignStrokeBetweenOwnEventsIsHeard) {
  rebind_hotkey("Cmd+C");
  cmd_combo(app, kKeyV);
  auto chord = as_heard(injector.typed());
  hear({chord[0], chord[1], key_down(8)});  // the user presses C while our chord is underway
  EXPECT_EQ(pressed(), (std::set<KeyCode>{67}));
  hear({chord[2], chord[3], key_up(8)});
  EXPECT_TRUE(pressed().empty());
  EXPECT_EQ(sent(), std::vector<bool>{});
}

TEST_F(KeyListener, RegistrationNeverHeardLapses) {
  OWN_KEY_EVENTS.expect(kF8, true, clock.now());
  clock.advance(std::chrono::seconds(3));
  hear({key_down(kF8)});
  EXPECT_EQ(sent(), std::vector<bool>{true});
}

TEST_F(KeyListener, FailedPostIsNotExpected) {
  injector.posts_fail = true;
  cmd_combo(app, kKeyV);
  hear(as_heard({{55, true, true}, {9, true, true}}));
  EXPECT_EQ(pressed(), (std::set<KeyCode>{91, 86}));
}

TEST_F(KeyListener, KeysLetGoWhileNoSourceListenedAreReleasedOnReconnect) {
  FakeKeyboardSource source;
  // Shift and F8 held when the connection is lost; F8 is let go meanwhile, Shift is not.
  source.add_session(std::vector<KeyEvent>{flags(kLeftShift, true), key_down(kF8)});
  source.add_session(FakeKeyboardSource::Listened{{kLeftShift}, {}});
  std::stop_source stop;
  int sleeps = 0;
  clock.set_on_sleep([&](Clock::Duration) {
    if (++sleeps == 2) stop.request_stop();
  });
  std::thread([&] { event_tap_thread(stop.get_token(), source, clock); }).join();
  EXPECT_EQ(sent(), (std::vector<bool>{true, false}));
  EXPECT_EQ(pressed(), (std::set<KeyCode>{160}));
}

TEST_F(KeyListener, ThreadWaitsForPermissionThenListensAnewAfterEachEnd) {
  FakeKeyboardSource source;
  source.allowed = false;
  source.add_session(std::vector<KeyEvent>{key_down(kF8), key_up(kF8)});
  source.add_session(std::string("no XInput2"));
  HID_ACCESS_REQUESTED = false;
  std::stop_source stop;
  int sleeps = 0;
  clock.set_on_sleep([&](Clock::Duration) {
    if (++sleeps == 31) source.allowed = true;
    if (sleeps == 34) {
      begin_hotkey_capture();  // asks the running listener's source
      cancel_hotkey_capture();
      stop.request_stop();
    }
  });
  ::testing::internal::CaptureStderr();
  std::thread([&] { event_tap_thread(stop.get_token(), source, clock); }).join();
  std::string advice = ::testing::internal::GetCapturedStderr();

  // The failed start says what this platform lacks, with the source's own reason.
  EXPECT_NE(advice.find("X11"), std::string::npos) << advice;
  EXPECT_NE(advice.find("XInput2"), std::string::npos) << advice;
  EXPECT_NE(advice.find("(no XInput2)"), std::string::npos) << advice;
  EXPECT_EQ(advice.find("System Settings"), std::string::npos) << advice;
  EXPECT_EQ(sent(), (std::vector<bool>{true, false}));
  EXPECT_EQ(source.permission_checks, 34);
  EXPECT_EQ(source.runs, 3);
  EXPECT_EQ(source.input_monitoring_requests, 1);
  EXPECT_EQ(source.listening_requests, 1);
  for (auto d : clock.sleeps()) EXPECT_EQ(d, std::chrono::seconds(2));
  std::string log = log_text();
  auto count = [&](std::string_view line) {
    std::size_t n = 0;
    for (auto pos = log.find(line); pos != std::string::npos; pos = log.find(line, pos + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("mac: čekám na Zpřístupnění (Accessibility) — tap vytvořím hned po povolení\n"), 3u);
  EXPECT_EQ(count("mac: event tap běží (hotkey aktivní)\n"), 1u);
  EXPECT_EQ(count("mac: event tap run loop skončil — vytvářím nový tap\n"), 2u);
  EXPECT_EQ(count("mac: CGEventTap se nepodařilo vytvořit — zkusím znovu za 2 s\n"), 1u);

  // Input monitoring is asked for once per process, whoever asks first.
  std::stop_source stop_again;
  clock.set_on_sleep([&](Clock::Duration) { stop_again.request_stop(); });
  std::thread([&] { event_tap_thread(stop_again.get_token(), source, clock); }).join();
  EXPECT_EQ(source.input_monitoring_requests, 1);
  // Once the thread has ended, its source is not asked any more.
  begin_hotkey_capture();
  EXPECT_EQ(source.listening_requests, 1);
}

}  // namespace
}  // namespace dunra
