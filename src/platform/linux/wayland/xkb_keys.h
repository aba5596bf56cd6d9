#pragma once
// An XKB keymap of the program's own (the rules, model and layout of XKB_DEFAULT_*, else
// evdev/pc105/us) and its keys by listener key code. A Wayland client is given no keymap of the
// user's until it has the focus, which the program never takes.
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace dunra {

class XkbKeys {
 public:
  /// Fails (nullopt) only when xkbcommon finds no keymap data.
  static std::optional<XkbKeys> make();

  xkb_keymap* keymap() const { return keymap_.get(); }
  /// The keycode (evdev code + 8) of the key at `position` ("LCTL", "AB04", "INS").
  std::optional<xkb_keycode_t> keycode_at(const char* position) const;
  /// The keycode of the key with listener key code `code`.
  std::optional<xkb_keycode_t> keycode_of(std::uint16_t code) const;
  /// The name of the symbol the key types without modifiers ("F8", "Control_L", "a").
  std::optional<std::string> symbol_name(xkb_keycode_t keycode) const;
  /// The keymap as text, for a compositor.
  std::string text() const;

 private:
  struct UnrefContext {
    void operator()(xkb_context* c) const { xkb_context_unref(c); }
  };
  struct UnrefKeymap {
    void operator()(xkb_keymap* k) const { xkb_keymap_unref(k); }
  };
  std::unique_ptr<xkb_context, UnrefContext> context_;
  std::unique_ptr<xkb_keymap, UnrefKeymap> keymap_;
};

}  // namespace dunra
