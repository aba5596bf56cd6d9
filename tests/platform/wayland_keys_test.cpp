#include <gtest/gtest.h>

#include "platform/linux/key_positions.h"
#include "platform/linux/wayland/chord_keyboard.h"
#include "platform/linux/wayland/xkb_keys.h"

namespace dunra {
namespace {

class WaylandKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    // The program's own keymap, not whatever this machine's environment asks for.
    for (const char* name : {"XKB_DEFAULT_RULES", "XKB_DEFAULT_MODEL", "XKB_DEFAULT_LAYOUT", "XKB_DEFAULT_VARIANT",
                             "XKB_DEFAULT_OPTIONS"}) {
      unsetenv(name);
    }
    keys = XkbKeys::make();
    ASSERT_TRUE(keys);
  }
  std::optional<XkbKeys> keys;
};

TEST_F(WaylandKeys, PositionsAndListenerCodesGoBothWays) {
  for (std::uint16_t code : {0, 9, 18, 36, 55, 59, 100, 122, 126}) {
    auto position = position_of_listener_code(code);
    ASSERT_TRUE(position) << code;
    EXPECT_EQ(listener_code_for_position(*position), code);
  }
  EXPECT_EQ(position_of_listener_code(255), std::nullopt);
}

TEST_F(WaylandKeys, TheChordKeysAreTheEvdevKeysOfTheirNames) {
  // evdev codes: KEY_LEFTCTRL 29, KEY_LEFTSHIFT 42, KEY_V 47, KEY_C 46, KEY_INSERT 110.
  struct Case {
    std::uint16_t key;
    xkb_keycode_t evdev;
    const char* symbol;
  };
  for (const Case& c : {Case{55, 29, "Control_L"}, Case{56, 42, "Shift_L"}, Case{9, 47, "v"}, Case{8, 46, "c"},
                        Case{114, 110, "Insert"}}) {
    auto keycode = chord_keycode(*keys, c.key);
    ASSERT_TRUE(keycode) << c.key;
    EXPECT_EQ(*keycode - 8, c.evdev) << c.key;
    EXPECT_EQ(keys->symbol_name(*keycode), c.symbol);
  }
  EXPECT_EQ(chord_keycode(*keys, 100), std::nullopt);  // F8 is in no chord
}

TEST_F(WaylandKeys, TheHotkeyKeysAreNamedAsSwayBindsThem) {
  struct Case {
    std::uint16_t code;
    const char* name;
  };
  for (const Case& c : {Case{100, "F8"}, Case{59, "Control_L"}, Case{62, "Control_R"}, Case{58, "Alt_L"},
                        Case{56, "Shift_L"}, Case{0, "a"}, Case{49, "space"}}) {
    auto keycode = keys->keycode_of(c.code);
    ASSERT_TRUE(keycode) << c.code;
    EXPECT_EQ(keys->symbol_name(*keycode), c.name);
  }
}

TEST_F(WaylandKeys, TheKeymapTextIsOneACompositorCanReadWithItsModifiers) {
  std::string text = keys->text();
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  xkb_keymap* keymap = xkb_keymap_new_from_string(context, text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                  XKB_KEYMAP_COMPILE_NO_FLAGS);
  ASSERT_NE(keymap, nullptr);
  // Control down, as the keyboard sends it with the next key: the modifier state it reports.
  xkb_state* state = xkb_state_new(keymap);
  xkb_state_update_key(state, *chord_keycode(*keys, 55), XKB_KEY_DOWN);
  xkb_mod_mask_t depressed = xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED);
  EXPECT_EQ(depressed, 1u << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_CTRL));
  xkb_state_update_key(state, *chord_keycode(*keys, 55), XKB_KEY_UP);
  EXPECT_EQ(xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED), 0u);
  xkb_state_unref(state);
  xkb_keymap_unref(keymap);
  xkb_context_unref(context);
}

}  // namespace
}  // namespace dunra
