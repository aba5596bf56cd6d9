#pragma once
// X keycodes to listener key codes (the macOS virtual key numbering) by key position: the XKB
// key names ("AE01", "FK08", "LCTL") say where a key sits whatever the layout. Any thread,
// with a Display the caller owns.
#include <X11/Xlib.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace dunra {

/// The listener key code of the key at the XKB position `name`; none for positions that the
/// key-code table does not know.
std::optional<std::uint16_t> listener_code_for_position(std::string_view name);

using KeyPositionMap = std::array<std::optional<std::uint16_t>, 256>;

/// The listener key code of every keycode of `display`'s core keyboard.
KeyPositionMap read_key_positions(Display* display);

/// Keeps Xlib from ending the process when `display`'s connection breaks: `*lost` is set
/// instead, and every later call on the display fails at once.
void survive_connection_loss(Display* display, bool* lost);

}  // namespace dunra
