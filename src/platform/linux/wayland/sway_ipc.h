#pragma once
// sway's IPC as the hotkey needs it: the message frames ("i3-ipc", length, type, payload in the
// machine's byte order), the commands that bind the hotkey so that sway reports its press and
// release instead of passing the key on, and the reading of the binding events. Pure.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dunra {

inline constexpr std::uint32_t kSwayRunCommand = 0;
inline constexpr std::uint32_t kSwaySubscribe = 2;
inline constexpr std::uint32_t kSwayBindingEvent = 0x80000005;

/// The frame of one message.
std::string sway_frame(std::uint32_t type, std::string_view payload);

struct SwayMessage {
  std::uint32_t type = 0;
  std::string payload;
};

/// Takes the first whole frame off the front of `buffer`; nullopt while it is incomplete. A
/// buffer that does not start with a frame's magic is an error: the stream is lost.
struct SwayFrameRead {
  std::optional<SwayMessage> message;
  bool broken = false;
};
SwayFrameRead take_sway_frame(std::string& buffer);

/// One key combination as sway's bindcode takes it: modifiers first, then the key's XKB keycode
/// ("Ctrl+Mod1+74" for Control+Alt+F8). A keycode names the key where it is, whatever layout
/// the user types in, as the listener's codes do; a symbol's name would bind whichever key the
/// layout gives that symbol.
struct SwayCombo {
  std::vector<std::string> modifiers;  // "Shift", "Ctrl", "Mod1", "Mod4"
  std::string key;                     // the keycode ("74", "37" for the left Control)
  std::string text() const;
  bool operator==(const SwayCombo&) const = default;
};

/// One part of a hotkey: its keys' keycodes (a modifier's left and right key) and, when the part
/// is a modifier, its sway name.
struct SwayHotkeyPart {
  std::vector<std::string> keys;
  std::optional<std::string> modifier;
};

/// The combinations that mean the hotkey is pressed: its one other key with the modifiers, or, for
/// a hotkey of modifiers alone, each of its keys pressed last with the others held. Empty when
/// the hotkey has two keys that are no modifiers, or none.
std::vector<SwayCombo> sway_combos(const std::vector<SwayHotkeyPart>& parts);

inline constexpr std::string_view kSwayPressCommand = "nop dunra hotkey press";
inline constexpr std::string_view kSwayReleaseCommand = "nop dunra hotkey release";

/// The command that binds `combos` (press without repeats, and release) to our own no-op commands.
std::string sway_bind_command(const std::vector<SwayCombo>& combos);
/// The command that removes those bindings again.
std::string sway_unbind_command(const std::vector<SwayCombo>& combos);

enum class SwayHotkeyEvent { kPress, kRelease };
/// The hotkey event a binding event's payload reports; nullopt for other bindings.
std::optional<SwayHotkeyEvent> sway_hotkey_event(std::string_view payload);
/// Whether a command reply reports success for every command; otherwise the first error text.
std::optional<std::string> sway_command_error(std::string_view payload);

}  // namespace dunra
