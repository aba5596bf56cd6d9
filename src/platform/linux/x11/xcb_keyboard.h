#pragma once
// A connection of our own to the X server's core keyboard over XCB, with its XKB keymap.
// XCB, unlike Xlib, reports a lost connection as an error state instead of calling the
// process-wide I/O error handler (which GTK sets to end the process). One thread at a time.
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "support/result.h"

namespace dunra {

class XcbKeyboard {
 public:
  /// Connects to $DISPLAY and reads the keymap. Fails when there is no display or no XKB.
  static Result<XcbKeyboard> connect();

  xcb_connection_t* connection() const { return connection_.get(); }
  xcb_window_t root() const { return root_; }
  std::int32_t device() const { return device_; }
  /// The event code of XKB's events on this connection.
  std::uint8_t xkb_event() const { return xkb_event_; }
  /// Whether the connection still works.
  bool alive() const { return !xcb_connection_has_error(connection()); }

  /// The listener key code of the key with X keycode `keycode`, by its position.
  std::optional<std::uint16_t> listener_code(std::uint32_t keycode) const;
  /// The X keycode of the key at the position of listener key code `code`.
  std::optional<std::uint32_t> keycode_at(std::uint16_t code) const;
  /// Whether the Caps Lock lock is on now.
  bool caps_lock_on() const;
  /// The keycode that types `sym` without modifiers, in the active layout or else the first
  /// other layout that has it.
  std::optional<std::uint32_t> keycode_for(xkb_keysym_t sym) const;
  /// The highest keycode of the keymap that types nothing in any layout.
  std::optional<std::uint32_t> spare_keycode() const;
  /// The X modifier bits that pressing `keycode` alone sets, in any layout of the keymap: what
  /// its action sets (the right Alt of a layout with AltGr sets Mod5, though the core modifier
  /// map may not list it).
  std::uint16_t modifiers_set_by(std::uint32_t keycode) const;
  /// Reads the server's keymap again, after it changed; the old one stays on failure.
  Result<void> read_keymap();

 private:
  struct Disconnect {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
  };
  struct UnrefContext {
    void operator()(xkb_context* c) const { xkb_context_unref(c); }
  };
  struct UnrefKeymap {
    void operator()(xkb_keymap* k) const { xkb_keymap_unref(k); }
  };
  struct UnrefState {
    void operator()(xkb_state* s) const { xkb_state_unref(s); }
  };

  std::unique_ptr<xcb_connection_t, Disconnect> connection_;
  std::unique_ptr<xkb_context, UnrefContext> context_;
  std::unique_ptr<xkb_keymap, UnrefKeymap> keymap_;
  xcb_window_t root_ = 0;
  std::int32_t device_ = 0;
  std::uint8_t xkb_event_ = 0;
  std::array<std::optional<std::uint16_t>, 256> positions_{};
};

}  // namespace dunra
