#include "platform/linux/wayland/xkb_keys.h"

#include <cstdlib>

#include "platform/linux/key_positions.h"

namespace dunra {

std::optional<XkbKeys> XkbKeys::make() {
  XkbKeys keys;
  keys.context_.reset(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
  if (!keys.context_) return std::nullopt;
  // Empty names take XKB_DEFAULT_RULES and the others, else the library's own defaults.
  xkb_rule_names names{};
  keys.keymap_.reset(xkb_keymap_new_from_names(keys.context_.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
  if (!keys.keymap_) return std::nullopt;
  return keys;
}

std::optional<xkb_keycode_t> XkbKeys::keycode_at(const char* position) const {
  xkb_keycode_t code = xkb_keymap_key_by_name(keymap_.get(), position);
  if (code == XKB_KEYCODE_INVALID) return std::nullopt;
  return code;
}

std::optional<xkb_keycode_t> XkbKeys::keycode_of(std::uint16_t code) const {
  auto position = position_of_listener_code(code);
  if (!position) return std::nullopt;
  return keycode_at(std::string(*position).c_str());
}

std::optional<std::string> XkbKeys::symbol_name(xkb_keycode_t keycode) const {
  const xkb_keysym_t* syms = nullptr;
  if (xkb_keymap_key_get_syms_by_level(keymap_.get(), keycode, 0, 0, &syms) < 1) return std::nullopt;
  char name[64];
  if (xkb_keysym_get_name(syms[0], name, sizeof name) <= 0) return std::nullopt;
  return std::string(name);
}

std::string XkbKeys::text() const {
  char* text = xkb_keymap_get_as_string(keymap_.get(), XKB_KEYMAP_FORMAT_TEXT_V1);
  std::string out = text ? text : "";
  std::free(text);
  return out;
}

}  // namespace dunra
