#include "platform/linux/key_positions.h"

#include <map>
#include <string>

namespace dunra {

namespace {

const std::map<std::string, std::uint16_t, std::less<>> kPositions = {
    // letters
    {"AC01", 0}, {"AC02", 1}, {"AC03", 2}, {"AC04", 3}, {"AC06", 4}, {"AC05", 5}, {"AB01", 6},
    {"AB02", 7}, {"AB03", 8}, {"AB04", 9}, {"AB05", 11}, {"AD01", 12}, {"AD02", 13},
    {"AD03", 14}, {"AD04", 15}, {"AD06", 16}, {"AD05", 17}, {"AD09", 31}, {"AD07", 32},
    {"AD08", 34}, {"AD10", 35}, {"AC09", 37}, {"AC07", 38}, {"AC08", 40}, {"AB06", 45},
    {"AB07", 46},
    // digits
    {"AE01", 18}, {"AE02", 19}, {"AE03", 20}, {"AE04", 21}, {"AE06", 22}, {"AE05", 23},
    {"AE09", 25}, {"AE07", 26}, {"AE08", 28}, {"AE10", 29},
    // punctuation; LSGT is the extra key of ISO keyboards
    {"LSGT", 10}, {"AE12", 24}, {"AE11", 27}, {"AD12", 30}, {"AD11", 33}, {"AC11", 39},
    {"AC10", 41}, {"BKSL", 42}, {"AB08", 43}, {"AB10", 44}, {"AB09", 47}, {"TLDE", 50},
    // other keys
    {"RTRN", 36}, {"TAB", 48}, {"SPCE", 49}, {"ESC", 53},
    // modifiers
    {"RWIN", 54}, {"LWIN", 55}, {"LFSH", 56}, {"CAPS", 57}, {"LALT", 58}, {"LCTL", 59},
    {"RTSH", 60}, {"RALT", 61}, {"RCTL", 62},
    // function keys
    {"FK01", 122}, {"FK02", 120}, {"FK03", 99}, {"FK04", 118}, {"FK05", 96}, {"FK06", 97},
    {"FK07", 98}, {"FK08", 100}, {"FK09", 101}, {"FK10", 109}, {"FK11", 103}, {"FK12", 111},
    {"FK13", 105}, {"FK14", 107}, {"FK15", 113},
    // arrows
    {"LEFT", 123}, {"RGHT", 124}, {"DOWN", 125}, {"UP", 126},
};

}  // namespace

std::optional<std::uint16_t> listener_code_for_position(std::string_view name) {
  auto it = kPositions.find(name);
  if (it == kPositions.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string_view> position_of_listener_code(std::uint16_t code) {
  for (const auto& [name, listener] : kPositions) {
    if (listener == code) return std::string_view(name);
  }
  return std::nullopt;
}

}  // namespace dunra
