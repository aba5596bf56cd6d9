#include "capture/key_codes.h"

#include <array>
#include <utility>

namespace dunra {

namespace {

// Listener key code (the key of the ANSI US layout) -> KeyCode; 0 marks a key we do not know.
constexpr std::array<KeyCode, 127> kMacTable = [] {
  std::array<KeyCode, 127> t{};
  constexpr std::pair<int, KeyCode> entries[] = {
      // letters
      {0, 65}, {1, 83}, {2, 68}, {3, 70}, {4, 72}, {5, 71}, {6, 90}, {7, 88}, {8, 67}, {9, 86},
      {11, 66}, {12, 81}, {13, 87}, {14, 69}, {15, 82}, {16, 89}, {17, 84}, {31, 79}, {32, 85},
      {34, 73}, {35, 80}, {37, 76}, {38, 74}, {40, 75}, {45, 78}, {46, 77},
      // digits
      {18, 49}, {19, 50}, {20, 51}, {21, 52}, {22, 54}, {23, 53}, {25, 57}, {26, 55}, {28, 56},
      {29, 48},
      // punctuation
      {10, 226}, {24, 187}, {27, 189}, {30, 221}, {33, 219}, {39, 222}, {41, 186}, {42, 220},
      {43, 188}, {44, 191}, {47, 190}, {50, 192},
      // other keys
      {36, 13}, {48, 9}, {49, 32}, {53, 27},
      // modifiers
      {54, 92}, {55, 91}, {56, 160}, {57, 20}, {58, 164}, {59, 162}, {60, 161}, {61, 165},
      {62, 163}, {63, 255},
      // function keys F1-F15
      {122, 112}, {120, 113}, {99, 114}, {118, 115}, {96, 116}, {97, 117}, {98, 118},
      {100, 119}, {101, 120}, {109, 121}, {103, 122}, {111, 123}, {105, 124}, {107, 125},
      {113, 126},
      // arrows
      {123, 37}, {124, 39}, {125, 40}, {126, 38},
  };
  for (auto [mac, key] : entries) t[mac] = key;
  return t;
}();

}  // namespace

std::optional<KeyCode> map_mac_keycode(std::uint16_t mac_code) {
  if (mac_code >= kMacTable.size() || kMacTable[mac_code] == 0) return std::nullopt;
  return kMacTable[mac_code];
}

std::optional<std::uint16_t> listener_code_for(KeyCode key) {
  if (key == 0) return std::nullopt;
  for (std::uint16_t mac = 0; mac < kMacTable.size(); ++mac) {
    if (kMacTable[mac] == key) return mac;
  }
  return std::nullopt;
}

std::optional<std::string> key_display_name(KeyCode key) {
  if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90)) return std::string(1, char(key));
  if (key >= 112 && key <= 126) return "F" + std::to_string(key - 111);
  switch (key) {
    case 9: return "Tab";
    case 13: return "Enter";
    case 20: return "CapsLock";
    case 27: return "Escape";
    case 32: return "Space";
    case 37: return "ArrowLeft";
    case 38: return "ArrowUp";
    case 39: return "ArrowRight";
    case 40: return "ArrowDown";
    case 91: case 92: return "Cmd";
    case 160: case 161: return "Shift";
    case 162: case 163: return "Ctrl";
    case 164: case 165: return "Alt";
    case 186: return "Semicolon";
    case 187: return "Equal";
    case 188: return "Comma";
    case 189: return "Minus";
    case 190: return "Period";
    case 191: return "Slash";
    case 192: return "Backquote";
    case 219: return "BracketLeft";
    case 220: return "Backslash";
    case 221: return "BracketRight";
    case 222: return "Quote";
    case 226: return "IntlBackslash";
    case 255: return "Fn";
    default: return std::nullopt;
  }
}

}  // namespace dunra
