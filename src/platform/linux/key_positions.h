#pragma once
// Keys by their XKB position ("AE01", "FK08", "LCTL") and the listener key codes of the keys the
// key-code table knows. Positions, unlike key symbols, do not change with the layout.
#include <cstdint>
#include <optional>
#include <string_view>

namespace dunra {

/// The listener key code of the key at position `name`; none for positions the table lacks.
std::optional<std::uint16_t> listener_code_for_position(std::string_view name);
/// The position of the key with listener key code `code`; none for codes the table lacks.
std::optional<std::string_view> position_of_listener_code(std::uint16_t code);

}  // namespace dunra
