#include "platform/linux/x11/x11_key_injector.h"

#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <cstdlib>
#include <vector>

#include "platform/linux/x11/x11_keyboard_source.h"
#include "platform/linux/x11/xcb_keyboard.h"

namespace dunra {

namespace {

// Command, Shift, Option and Control of either side; Caps Lock is a lock, not a held key.
bool is_modifier_code(std::uint16_t code) { return code >= 54 && code <= 62 && code != 57; }

xkb_keysym_t keysym_for(std::uint16_t key) {
  switch (key) {
    case 55: return XKB_KEY_Control_L;  // the command modifier
    case 56: return XKB_KEY_Shift_L;
    case 9: return XKB_KEY_v;
    case 8: return XKB_KEY_c;
    case 114: return XKB_KEY_Insert;
    default: return XKB_KEY_NoSymbol;
  }
}

class XTestEventSource : public KeyEventSource {
 public:
  XTestEventSource(XcbKeyboard keyboard, X11KeyboardSource& listener)
      : keyboard_(std::move(keyboard)), listener_(listener) {
    listener_.suspend_grab();
  }
  // Waits for the server to have taken every event before the connection closes and the
  // hotkey is grabbed again.
  ~XTestEventSource() override {
    xcb_connection_t* c = keyboard_.connection();
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    listener_.resume_grab();
  }

  std::optional<SyntheticKey> create(std::uint16_t key, bool down, bool) override {
    xkb_keysym_t sym = keysym_for(key);
    if (sym == XKB_KEY_NoSymbol || !keyboard_.alive()) return std::nullopt;
    auto code = keyboard_.keycode_for(sym);
    if (!code) return std::nullopt;
    return SyntheticKey{*code, keyboard_.listener_code(*code).value_or(key), down};
  }

  // XTest presses add to the keys the server holds down, so every held modifier would join the
  // chord: they are let go first.
  std::vector<SyntheticKey> held_modifier_releases() override {
    std::vector<SyntheticKey> releases;
    xcb_connection_t* c = keyboard_.connection();
    auto* reply = xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr);
    if (!reply) return releases;
    for (std::uint32_t code = 8; code < 256; ++code) {
      if (!(reply->keys[code / 8] & (1u << (code % 8)))) continue;
      auto heard = keyboard_.listener_code(code);
      if (heard && is_modifier_code(*heard)) releases.push_back({code, *heard, false});
    }
    std::free(reply);
    return releases;
  }

  bool post(const SyntheticKey& key) override {
    xcb_connection_t* c = keyboard_.connection();
    xcb_test_fake_input(c, key.down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, std::uint8_t(key.native), XCB_CURRENT_TIME,
                        XCB_NONE, 0, 0, 0);
    return xcb_flush(c) > 0 && keyboard_.alive();
  }

 private:
  XcbKeyboard keyboard_;
  X11KeyboardSource& listener_;
};

}  // namespace

Result<std::unique_ptr<KeyEventSource>> X11KeyInjector::open() {
  auto keyboard = XcbKeyboard::connect();
  if (!keyboard) return fail(keyboard.error());
  const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(keyboard->connection(), &xcb_test_id);
  if (!xtest || !xtest->present) return fail("the X server has no XTest");
  // With no X window focused the server drops the keys; under XWayland that is every time a
  // window outside X has the focus.
  xcb_connection_t* c = keyboard->connection();
  auto* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
  const bool focused = focus && focus->focus != XCB_NONE;
  std::free(focus);
  if (!focused) return fail("no X window has the keyboard focus");
  return std::unique_ptr<KeyEventSource>(std::make_unique<XTestEventSource>(std::move(*keyboard), keyboard_));
}

}  // namespace dunra
