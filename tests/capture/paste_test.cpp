#include "capture/paste.h"

#include <gtest/gtest.h>

#include "capture/clipboard_text.h"
#include "capture/own_key_events.h"
#include "fakes/fake_frontmost.h"
#include "key_listener_fixture.h"

namespace dunra {
namespace {

using Paste = KeyListenerTest;
using Typed = FakeKeyInjector::Typed;

const std::vector<Typed> kPasteChord = {{55, true, true}, {9, true, true}, {9, false, true}, {55, false, false}};

TEST_F(Paste, WritesTheClipboardWaitsThenTypesTheChord) {
  EXPECT_EQ(paste_text(app, "Příliš žluťoučký kůň"), PasteOutcome::Typed);
  EXPECT_EQ(clipboard.text, "Příliš žluťoučký kůň");
  EXPECT_EQ(clock.sleeps(), std::vector<Clock::Duration>{std::chrono::milliseconds(45)});
  EXPECT_EQ(injector.typed(), kPasteChord);
}

// A terminal takes no Control+V (^V is quoted-insert there): both selections get the text and
// Shift+Insert pastes it, whichever of the two the terminal reads.
TEST_F(Paste, IntoATerminalBothSelectionsHoldTheTextAndShiftInsertPastesIt) {
  FakeFrontmost front;
  front.window = xterm_window();
  app.frontmost = &front;
  ASSERT_TRUE(paste_text(app, "žluťoučký kůň"));
  EXPECT_EQ(clipboard.text, "žluťoučký kůň");
  EXPECT_EQ(clipboard.marked, "žluťoučký kůň");
  EXPECT_EQ(clock.sleeps(), std::vector<Clock::Duration>{std::chrono::milliseconds(45)});
  EXPECT_EQ(injector.typed(), (std::vector<Typed>{{56, true, false}, {114, true, false}, {114, false, false}, {56, false, false}}));

  // Another window in front: the command chord, the clipboard alone.
  front.window = FrontmostWindow{"org.gnome.gedit", "Gedit", "gedit", "Gedit"};
  ASSERT_TRUE(paste_text(app, "jiný text"));
  EXPECT_EQ(clipboard.marked, "žluťoučký kůň");
  auto typed = injector.typed();
  EXPECT_EQ(std::vector<Typed>(typed.begin() + 4, typed.end()), kPasteChord);
}

TEST_F(Paste, HeldModifiersAreLetGoFirstAsOurOwnStrokes) {
  injector.held_modifiers = {56, 58};  // Shift and Option (Alt) held by the user
  ASSERT_TRUE(paste_text(app, "x"));
  std::vector<Typed> expected = {{56, false, false}, {58, false, false}};
  expected.insert(expected.end(), kPasteChord.begin(), kPasteChord.end());
  EXPECT_EQ(injector.typed(), expected);
  // The listener drops the releases like the chord: the user's keys count as held still.
  EXPECT_TRUE(OWN_KEY_EVENTS.consume(56, false, clock.now()));
  EXPECT_TRUE(OWN_KEY_EVENTS.consume(58, false, clock.now()));
}

TEST_F(Paste, EmptyTextIsPastedLikeAnyOther) {
  ASSERT_TRUE(paste_text(app, ""));
  EXPECT_EQ(clipboard.text, "");
  EXPECT_EQ(injector.typed(), kPasteChord);
}

TEST_F(Paste, UnwritableClipboardSendsNoChord) {
  clipboard.writable = false;
  auto pasted = paste_text(app, "text");
  ASSERT_FALSE(pasted);
  EXPECT_EQ(pasted.error(), "clipboard owned by nobody");
  EXPECT_TRUE(injector.typed().empty());
  EXPECT_TRUE(clock.sleeps().empty());
  EXPECT_NE(log_text().find("] mac: paste"), std::string::npos);
}

TEST_F(Paste, NoMainLoopSendsNoChord) {
  shell.loop_alive = false;
  EXPECT_FALSE(paste_text(app, "text"));
  EXPECT_EQ(clipboard.writes, 0);
  EXPECT_TRUE(injector.typed().empty());
}

TEST_F(Paste, CopyChordUsesC) {
  EXPECT_TRUE(cmd_combo(app, kKeyC));
  EXPECT_EQ(injector.typed(), (std::vector<Typed>{{55, true, true}, {8, true, true}, {8, false, true}, {55, false, false}}));
  EXPECT_FALSE(clipboard.text);  // copying leaves the clipboard to the focused application
}

TEST_F(Paste, NoEventSourceIsLoggedAndTypesNothing) {
  injector.openable = false;
  EXPECT_FALSE(cmd_combo(app, kKeyV));
  EXPECT_TRUE(injector.typed().empty());
  EXPECT_NE(log_text().find("] mac: cmd_combo — CGEventSource selhal\n"), std::string::npos);
}

// A chord whose keys cannot all be made types nothing at all: Control alone would do nothing and
// `v` alone would type a letter into the user's text.
TEST_F(Paste, AChordThatCannotBeMadeWholeTypesNothingAndFails) {
  const std::pair<std::uint16_t, bool> cases[] = {{9, false}, {55, false}, {9, true}, {55, true}};
  for (const auto& missing : cases) {
    FakeKeyInjector fresh;
    fresh.cannot_create = {missing};
    app.injector = &fresh;
    EXPECT_FALSE(cmd_combo(app, kKeyV)) << missing.first << (missing.second ? " down" : " up");
    EXPECT_TRUE(fresh.typed().empty()) << missing.first << (missing.second ? " down" : " up");
  }
}

// The text stays on the clipboard for the user whenever the chord did not go out, and the paste
// says so rather than counting as typed.
TEST_F(Paste, AChordNotTypedLeavesTheTextCopied) {
  struct Case {
    const char* what;
    void (*break_injector)(FakeKeyInjector&);
  };
  const Case cases[] = {
      {"no event source", [](FakeKeyInjector& i) { i.openable = false; }},
      {"no key for v", [](FakeKeyInjector& i) { i.cannot_create = {{9, true}}; }},
      {"events refused", [](FakeKeyInjector& i) { i.posts_fail = true; }},
  };
  for (const Case& c : cases) {
    FakeKeyInjector fresh;
    c.break_injector(fresh);
    app.injector = &fresh;
    auto pasted = paste_text(app, "zkopírovaný text");
    ASSERT_TRUE(pasted) << c.what;
    EXPECT_EQ(*pasted, PasteOutcome::Copied) << c.what;
    EXPECT_EQ(clipboard.text, "zkopírovaný text") << c.what;
  }
  EXPECT_NE(log_text().find("] paste: nevloženo, text zůstal ve schránce — "), std::string::npos);
}

}  // namespace
}  // namespace dunra

namespace dunra {
namespace {

TEST_F(Paste, ClipboardIsReadThroughTheMainThread) {
  EXPECT_EQ(read_clipboard_text(app), std::nullopt);
  ASSERT_TRUE(paste_text(app, "vybraný text"));
  EXPECT_EQ(read_clipboard_text(app), "vybraný text");
  EXPECT_EQ(clipboard_change_count(app), 1u);
  shell.loop_alive = false;
  EXPECT_EQ(read_clipboard_text(app), std::nullopt);
  EXPECT_EQ(clipboard_change_count(app), std::nullopt);
}

}  // namespace
}  // namespace dunra
