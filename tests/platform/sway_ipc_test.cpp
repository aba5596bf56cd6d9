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
  SwayHotkeyPart ctrl{{"Control_L", "Control_R"}, "Ctrl"};
  SwayHotkeyPart alt{{"Alt_L", "Alt_R"}, "Mod1"};
  SwayHotkeyPart f8{{"F8"}, std::nullopt};
  SwayHotkeyPart a{{"a"}, std::nullopt};
  struct Case {
    std::vector<SwayHotkeyPart> parts;
    std::vector<std::string> combos;
  };
  const Case cases[] = {
      {{f8}, {"F8"}},
      {{ctrl, f8}, {"Ctrl+F8"}},
      {{ctrl, alt, f8}, {"Ctrl+Mod1+F8"}},
      // Modifiers alone: whichever is pressed last completes the hotkey.
      {{ctrl}, {"Control_L", "Control_R"}},
      {{ctrl, alt}, {"Mod1+Control_L", "Mod1+Control_R", "Ctrl+Alt_L", "Ctrl+Alt_R"}},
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
  std::vector<SwayCombo> combos{{{"Ctrl"}, "F8"}, {{}, "Control_R"}};
  EXPECT_EQ(sway_bind_command(combos),
            "bindsym --no-repeat Ctrl+F8 nop dunra hotkey press; bindsym --release Ctrl+F8 nop dunra hotkey release; "
            "bindsym --no-repeat Control_R nop dunra hotkey press; "
            "bindsym --release Control_R nop dunra hotkey release");
  EXPECT_EQ(sway_unbind_command(combos),
            "unbindsym --no-repeat Ctrl+F8; unbindsym --release Ctrl+F8; unbindsym --no-repeat Control_R; "
            "unbindsym --release Control_R");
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
