#include "platform/linux/wayland/sway_ipc.h"

#include <gtest/gtest.h>

namespace dunra {
namespace {

TEST(SwayIpc, FramesGoOutAndComeBackWhole) {
  std::string frame = sway_frame(kSwayRunCommand, "bindsym F8 nop");
  ASSERT_EQ(frame.size(), 14u + 14u);
  EXPECT_EQ(frame.substr(0, 6), "i3-ipc");

  // Two frames arriving in pieces: nothing until a frame is whole, then each in turn.
  std::string stream = frame + sway_frame(kSwayBindingEvent, "{}");
  std::string buffer;
  std::vector<SwayMessage> got;
  for (char c : stream) {
    buffer += c;
    SwayFrameRead read = take_sway_frame(buffer);
    ASSERT_FALSE(read.broken);
    if (read.message) got.push_back(*read.message);
  }
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].type, kSwayRunCommand);
  EXPECT_EQ(got[0].payload, "bindsym F8 nop");
  EXPECT_EQ(got[1].type, kSwayBindingEvent);
  EXPECT_EQ(got[1].payload, "{}");
  EXPECT_TRUE(buffer.empty());

  // A stream that does not start with the magic is lost, even before a header is whole.
  std::string garbage = "i3-x";
  EXPECT_TRUE(take_sway_frame(garbage).broken);
}

TEST(SwayIpc, CombosOfAHotkey) {
  SwayHotkeyPart ctrl{{"37", "105"}, "Ctrl"};  // by keycode
  SwayHotkeyPart alt{{"64", "108"}, "Mod1"};
  SwayHotkeyPart f8{{"74"}, std::nullopt};
  SwayHotkeyPart a{{"38"}, std::nullopt};
  struct Case {
    std::vector<SwayHotkeyPart> parts;
    std::vector<std::string> combos;
  };
  const Case cases[] = {
      {{f8}, {"74"}},
      {{ctrl, f8}, {"Ctrl+74"}},
      {{ctrl, alt, f8}, {"Ctrl+Mod1+74"}},
      // Modifiers alone: whichever is pressed last completes the hotkey.
      {{ctrl}, {"37", "105"}},
      {{ctrl, alt}, {"Mod1+37", "Mod1+105", "Ctrl+64", "Ctrl+108"}},
      // Two keys that are no modifiers are no combination sway binds; nor is a part without keys.
      {{f8, a}, {}},
      {{ctrl, SwayHotkeyPart{{}, std::nullopt}}, {}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> texts;
    for (const SwayCombo& combo : sway_combos(c.parts)) texts.push_back(combo.text());
    EXPECT_EQ(texts, c.combos);
  }
}

TEST(SwayIpc, BindingCommandsPressWithoutRepeatsAndRelease) {
  std::vector<SwayCombo> combos{{{"Ctrl"}, "74"}, {{}, "105"}};
  EXPECT_EQ(sway_bind_command(combos),
            "bindcode --no-repeat Ctrl+74 nop dunra hotkey press; bindcode --release Ctrl+74 nop dunra hotkey release; "
            "bindcode --no-repeat 105 nop dunra hotkey press; "
            "bindcode --release 105 nop dunra hotkey release");
  EXPECT_EQ(sway_unbind_command(combos),
            "unbindcode --no-repeat Ctrl+74; unbindcode --release Ctrl+74; unbindcode --no-repeat 105; "
            "unbindcode --release 105");
}

TEST(SwayIpc, ReadsItsOwnBindingEventsAndCommandReplies) {
  EXPECT_EQ(sway_hotkey_event(R"({"change":"run","binding":{"command":"nop dunra hotkey press","symbol":"F8"}})"),
            SwayHotkeyEvent::kPress);
  EXPECT_EQ(sway_hotkey_event(R"({"change":"run","binding":{"command":"nop dunra hotkey release"}})"),
            SwayHotkeyEvent::kRelease);
  // Other bindings of the user's, and what is no binding event.
  EXPECT_EQ(sway_hotkey_event(R"({"change":"run","binding":{"command":"exec foot"}})"), std::nullopt);
  EXPECT_EQ(sway_hotkey_event(R"({"change":"run","binding":{"command":7}})"), std::nullopt);
  EXPECT_EQ(sway_hotkey_event("not json"), std::nullopt);

  EXPECT_EQ(sway_command_error(R"([{"success":true},{"success":true}])"), std::nullopt);
  EXPECT_EQ(sway_command_error(R"([{"success":true},{"success":false,"error":"Invalid bindsym command"}])"),
            "Invalid bindsym command");
  EXPECT_EQ(sway_command_error(R"([{"success":false}])"), "sway refused the command");
  EXPECT_EQ(sway_command_error("{}"), "sway answered no command list");
}

}  // namespace
}  // namespace dunra
