#include "platform/linux/hotkey_command.h"

namespace dunra {

std::optional<HotkeyAction> parse_hotkey_action(std::string_view name) {
  if (name == "press") return HotkeyAction::kPress;
  if (name == "release") return HotkeyAction::kRelease;
  if (name == "toggle") return HotkeyAction::kToggle;
  return std::nullopt;
}

std::string_view hotkey_action_name(HotkeyAction action) {
  switch (action) {
    case HotkeyAction::kPress: return "press";
    case HotkeyAction::kRelease: return "release";
    case HotkeyAction::kToggle: return "toggle";
  }
  return "";
}

HotkeyCommandLine read_hotkey_command_line(const std::vector<std::string>& args) {
  HotkeyCommandLine line;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--hotkey") continue;
    auto action = i + 1 < args.size() ? parse_hotkey_action(args[i + 1]) : std::nullopt;
    if (!action || args.size() != 2) return {HotkeyCommandLine::Kind::kMisuse};
    return {HotkeyCommandLine::Kind::kAction, *action};
  }
  return line;
}

}  // namespace dunra
