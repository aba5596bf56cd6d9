#pragma once
// `dunra --hotkey press|release|toggle`: the hotkey from a command the user binds in a
// compositor that hands keys to no program, passed to the running instance over its
// single-instance socket as the line "hotkey <action>", which the instance answers.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dunra {

enum class HotkeyAction { kPress, kRelease, kToggle };

std::optional<HotkeyAction> parse_hotkey_action(std::string_view name);
std::string_view hotkey_action_name(HotkeyAction action);

/// What a command line asks for: nothing of ours (the program starts), a hotkey action, or a
/// misuse with its usage text.
struct HotkeyCommandLine {
  enum class Kind { kNone, kAction, kMisuse } kind = Kind::kNone;
  HotkeyAction action = HotkeyAction::kPress;
};
HotkeyCommandLine read_hotkey_command_line(const std::vector<std::string>& args);

/// The running instance's answers to a hotkey command: taken, or not needed (it hears the key).
inline constexpr std::string_view kHotkeyTaken = "ok\n";
inline constexpr std::string_view kHotkeyHeardDirectly = "heard-directly\n";

inline constexpr std::string_view kHotkeyUsage = "Použití: dunra --hotkey press|release|toggle";

}  // namespace dunra
