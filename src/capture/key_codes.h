#pragma once
// The program's key numbers (Windows virtual-key numbering, 255 for Fn) and the conversions
// from a listener key code and to a display name. Pure functions; any thread.
#include <cstdint>
#include <optional>
#include <string>

namespace dunra {

using KeyCode = std::uint32_t;

inline constexpr KeyCode kKeyCapsLock = 20;
inline constexpr KeyCode kKeyFn = 255;

/// The KeyCode of a key-listener key code (macOS virtual key numbering); none for keys the
/// listener does not know.
std::optional<KeyCode> map_mac_keycode(std::uint16_t mac_code);

/// The listener key code of `key`, the inverse of map_mac_keycode; none for keys the listener
/// does not hear.
std::optional<std::uint16_t> listener_code_for(KeyCode key);

/// The name hotkey capture writes for `key` ("F8", "Shift", "A"); none for keys without one.
std::optional<std::string> key_display_name(KeyCode key);

}  // namespace dunra
