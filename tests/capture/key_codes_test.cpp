#include "capture/key_codes.h"

#include <gtest/gtest.h>

#include "capture/hotkey_binding.h"

namespace dunra {
namespace {

TEST(KeyCodes, MapsListenerCodes) {
  const std::pair<std::uint16_t, std::optional<KeyCode>> cases[] = {
      {0, 65},   {9, 86},    {8, 67},    {18, 49},   {29, 48},  {10, 226}, {50, 192},
      {36, 13},  {57, 20},   {55, 91},   {54, 92},   {59, 162}, {62, 163}, {63, 255},
      {122, 112}, {100, 119}, {113, 126}, {123, 37}, {126, 38}, {51, std::nullopt},
      {52, std::nullopt}, {64, std::nullopt}, {106, std::nullopt}, {121, std::nullopt},
      {127, std::nullopt}, {0xFFFF, std::nullopt},
  };
  for (auto [mac, key] : cases) EXPECT_EQ(map_mac_keycode(mac), key) << "mac code " << mac;
}

TEST(KeyCodes, DisplayNames) {
  const std::pair<KeyCode, std::optional<std::string>> cases[] = {
      {161, "Shift"}, {160, "Shift"}, {119, "F8"}, {112, "F1"}, {126, "F15"},
      {127, std::nullopt}, {135, std::nullopt}, {8, std::nullopt}, {20, "CapsLock"},
      {65, "A"}, {48, "0"}, {226, "IntlBackslash"}, {255, "Fn"}, {92, "Cmd"}, {165, "Alt"},
      {13, "Enter"}, {219, "BracketLeft"}, {0, std::nullopt},
  };
  for (auto& [key, name] : cases) EXPECT_EQ(key_display_name(key), name) << "key " << key;
}

// Every name capture can write reads back as a group holding the named key.
TEST(KeyCodes, EveryDisplayNameParsesBack) {
  for (KeyCode key = 0; key < 256; ++key) {
    auto name = key_display_name(key);
    if (!name) continue;
    auto group = parse_key_name(*name);
    ASSERT_TRUE(group) << *name;
    EXPECT_NE(std::find(group->begin(), group->end(), key), group->end()) << *name;
  }
}

}  // namespace
}  // namespace dunra
