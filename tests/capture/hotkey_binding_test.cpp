#include "capture/hotkey_binding.h"

#include <gtest/gtest.h>

namespace dunra {
namespace {

TEST(HotkeyBinding, ParsesHotkeyTexts) {
  const std::pair<const char*, HotkeyBinding> cases[] = {
      {"F8", {{119}}},
      {" ctrl + F8 ", {{162, 163}, {119}}},
      {"Cmd+Shift+Space", {{91, 92}, {160, 161}, {32}}},
      {"CTRL+alt+SHIFT", {{162, 163}, {164, 165}, {160, 161}}},
      {"Ctrl++", {{162, 163}}},
      {"+F8+", {{119}}},
      {"Option+F8", {{119}}},
      {"opt+command+F8", {{119}}},
      {"", {}},
      {"xyz", {}},
      {"a+7", {{65}, {55}}},
      {"F8+F8", {{119}, {119}}},
      {"\u00a0F8\u2003", {{119}}},  // Unicode white space is trimmed
      {"fn", {{255}}},
      {"function", {{255}}},
      {"win+meta+super", {{91, 92}, {91, 92}, {91, 92}}},
      {"numpad0+numpad9+numpadenter", {{96}, {105}, {13}}},
      {"Home+End+PageUp+PageDown", {{36}, {35}, {33}, {34}}},
      {"equal+minus+backquote+quote+intlbackslash", {{187}, {189}, {192}, {222}, {226}}},
  };
  for (auto& [text, binding] : cases) EXPECT_EQ(parse_hotkey(text), binding) << "'" << text << "'";
}

TEST(HotkeyBinding, ParsesFunctionKeyNumbers) {
  const std::pair<const char*, std::optional<KeyGroup>> cases[] = {
      {"f1", KeyGroup{112}}, {"F24", KeyGroup{135}}, {"F05", KeyGroup{116}}, {"f+5", KeyGroup{116}},
      {"f", KeyGroup{70}},   {"f0", std::nullopt},   {"f25", std::nullopt},  {"f-1", std::nullopt},
      {"f++5", std::nullopt}, {"f 5", std::nullopt}, {"f99999999999", std::nullopt}, {"fx", std::nullopt},
  };
  for (auto& [name, group] : cases) EXPECT_EQ(parse_key_name(name), group) << name;
}

TEST(HotkeyBinding, RejectsNonNames) {
  for (const char* name : {";", "+", "-", "č", "Č", "option", "opt", "command", " ", "ctr"}) {
    EXPECT_EQ(parse_key_name(name), std::nullopt) << name;
  }
}

TEST(HotkeyBinding, HeldWhenEveryGroupHasAHeldMember) {
  HotkeyBinding ctrl_f8 = parse_hotkey("Ctrl+F8");
  EXPECT_FALSE(binding_held(ctrl_f8, {162}));
  EXPECT_TRUE(binding_held(ctrl_f8, {162, 119}));
  EXPECT_TRUE(binding_held(ctrl_f8, {163, 119}));
  EXPECT_TRUE(binding_held(ctrl_f8, {163, 119, 160}));  // extra keys do not prevent a match
  EXPECT_FALSE(binding_held(ctrl_f8, {119}));
  EXPECT_FALSE(binding_held({}, {119, 162}));  // the empty binding never holds
}

TEST(HotkeyBinding, RebindReplacesTheBinding) {
  rebind_hotkey("Alt+K");
  {
    std::lock_guard lock(HOTKEY_BINDING.mutex);
    EXPECT_EQ(HOTKEY_BINDING.binding, (HotkeyBinding{{164, 165}, {75}}));
  }
  rebind_hotkey("nothing");
  std::lock_guard lock(HOTKEY_BINDING.mutex);
  EXPECT_TRUE(HOTKEY_BINDING.binding.empty());
}

}  // namespace
}  // namespace dunra
