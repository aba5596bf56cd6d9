#include "platform/linux/wayland/chord_keyboard.h"

namespace dunra {

std::optional<xkb_keycode_t> chord_keycode(const XkbKeys& keys, std::uint16_t key) {
  switch (key) {
    case 55: return keys.keycode_at("LCTL");
    case 56: return keys.keycode_at("LFSH");
    case 9: return keys.keycode_at("AB04");
    case 8: return keys.keycode_at("AB03");
    case 114: return keys.keycode_at("INS");
    default: return std::nullopt;
  }
}

std::optional<SyntheticKey> ChordKeySource::create(std::uint16_t key, bool down, bool) {
  auto native = keyboard_.native_key(keys_, key);
  if (!native) return std::nullopt;
  return SyntheticKey{*native, key, down};
}

}  // namespace dunra
