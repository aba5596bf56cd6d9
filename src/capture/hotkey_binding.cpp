#include "capture/hotkey_binding.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <string>

#include "capture/hotkey_grab.h"
#include "support/unicode.h"

namespace dunra {

namespace {

bool ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

const std::map<std::string, KeyGroup, std::less<>>& named_keys() {
  static const std::map<std::string, KeyGroup, std::less<>> table = [] {
    std::map<std::string, KeyGroup, std::less<>> t = {
        {"fn", {255}}, {"function", {255}},
        {"ctrl", {162, 163}}, {"control", {162, 163}},
        {"alt", {164, 165}},
        {"shift", {160, 161}},
        {"cmd", {91, 92}}, {"win", {91, 92}}, {"meta", {91, 92}}, {"super", {91, 92}},
        {"tab", {9}},
        {"esc", {27}}, {"escape", {27}},
        {"enter", {13}}, {"return", {13}}, {"numpadenter", {13}},
        {"space", {32}},
        {"backspace", {8}},
        {"pause", {19}},
        {"capslock", {20}},
        {"pageup", {33}}, {"pagedown", {34}},
        {"end", {35}}, {"home", {36}},
        {"insert", {45}}, {"delete", {46}},
        {"arrowleft", {37}}, {"arrowup", {38}}, {"arrowright", {39}}, {"arrowdown", {40}},
        {"printscreen", {44}},
        {"contextmenu", {93}},
        {"scrolllock", {145}},
        {"numpadmultiply", {106}}, {"numpadadd", {107}},
        {"numpadsubtract", {109}}, {"numpaddecimal", {110}}, {"numpaddivide", {111}},
        {"semicolon", {186}}, {"equal", {187}}, {"comma", {188}}, {"minus", {189}},
        {"period", {190}}, {"slash", {191}}, {"backquote", {192}},
        {"bracketleft", {219}}, {"backslash", {220}}, {"bracketright", {221}}, {"quote", {222}},
        {"intlbackslash", {226}},
    };
    for (KeyCode n = 0; n <= 9; ++n) t["numpad" + std::to_string(n)] = {96 + n};
    return t;
  }();
  return table;
}

// "f" followed by an unsigned decimal 1..24 (leading zeros and one "+" allowed).
std::optional<KeyGroup> function_key(std::string_view name) {
  std::string_view rest = name.substr(1);
  if (rest.starts_with('+')) rest.remove_prefix(1);
  if (rest.empty() || !std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint32_t n = 0;
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
  if (ec != std::errc() || end != rest.data() + rest.size() || n < 1 || n > 24) return std::nullopt;
  return KeyGroup{111 + n};
}

}  // namespace

std::optional<KeyGroup> parse_key_name(std::string_view part) {
  std::string name = unicode::ascii_lower(unicode::trim_white_space(part));
  if (name.size() == 1) {
    if (!ascii_alnum(name[0])) return std::nullopt;
    char c = name[0];
    return KeyGroup{KeyCode(c >= 'a' ? c - 'a' + 'A' : c)};
  }
  const auto& table = named_keys();
  if (auto it = table.find(name); it != table.end()) return it->second;
  if (name.starts_with('f')) return function_key(name);
  return std::nullopt;
}

HotkeyBinding parse_hotkey(std::string_view text) {
  HotkeyBinding binding;
  std::size_t start = 0;
  for (;;) {
    std::size_t plus = text.find('+', start);
    std::string_view part = text.substr(start, plus == std::string_view::npos ? plus : plus - start);
    if (auto group = parse_key_name(part)) binding.push_back(std::move(*group));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  return binding;
}

bool binding_held(const HotkeyBinding& binding, const std::set<KeyCode>& held) {
  if (binding.empty()) return false;
  return std::all_of(binding.begin(), binding.end(), [&](const KeyGroup& group) {
    return std::any_of(group.begin(), group.end(), [&](KeyCode k) { return held.contains(k); });
  });
}

void rebind_hotkey(std::string_view hotkey) {
  HotkeyBinding binding = parse_hotkey(hotkey);
  {
    std::lock_guard lock(HOTKEY_BINDING.mutex);
    HOTKEY_BINDING.binding = std::move(binding);
  }
  keep_hotkey_from_focus();
}

}  // namespace dunra
