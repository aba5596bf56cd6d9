#include "platform/linux/x11_keyboard_source.h"

#include <xcb/xinput.h>
// xcb/xkb.h names a member "explicit", which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/linux/xcb_keyboard.h"

namespace dunra {

namespace {

constexpr std::uint16_t kCapsLock = 57;

bool is_modifier(std::uint16_t code) { return code >= 54 && code <= 62 && code != kCapsLock; }

// Raw key presses and releases from every master keyboard, whichever window has the focus.
Result<std::uint8_t> select_raw_keys(const XcbKeyboard& k) {
  xcb_connection_t* c = k.connection();
  const xcb_query_extension_reply_t* xi = xcb_get_extension_data(c, &xcb_input_id);
  if (!xi || !xi->present) return fail("the X server has no XInput");
  auto* version = xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr);
  bool recent = version && (version->major_version > 2 || version->minor_version >= 2);
  std::free(version);
  if (!recent) return fail("the X server has no XInput 2.2");
  struct {
    xcb_input_event_mask_t head;
    std::uint32_t bits;
  } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
         XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE};
  if (auto* error = xcb_request_check(c, xcb_input_xi_select_events_checked(c, k.root(), 1, &mask.head))) {
    std::free(error);
    return fail("raw key events could not be selected");
  }
  return xi->major_opcode;
}

// The listener codes of the keys the server holds down now; Caps Lock counts by its lock.
std::vector<std::uint16_t> held_keys(const XcbKeyboard& k, bool caps) {
  std::vector<std::uint16_t> held;
  xcb_connection_t* c = k.connection();
  auto* reply = xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr);
  if (reply) {
    for (std::uint32_t code = 8; code < 256; ++code) {
      if (!(reply->keys[code / 8] & (1u << (code % 8)))) continue;
      auto heard = k.listener_code(code);
      if (heard && *heard != kCapsLock) held.push_back(*heard);
    }
    std::free(reply);
  }
  if (caps) held.push_back(kCapsLock);
  return held;
}

void select_lock_changes(const XcbKeyboard& k) {
  xcb_xkb_select_events(k.connection(), xcb_xkb_device_spec_t(k.device()), XCB_XKB_EVENT_TYPE_STATE_NOTIFY, 0,
                        XCB_XKB_EVENT_TYPE_STATE_NOTIFY, 0, 0, nullptr);
}

}  // namespace

Result<void> X11KeyboardSource::run(const KeyEventSink& sink) {
  auto keyboard = XcbKeyboard::connect();
  if (!keyboard) return fail(keyboard.error());
  const XcbKeyboard& k = *keyboard;
  auto xi_opcode = select_raw_keys(k);
  if (!xi_opcode) return fail(xi_opcode.error());
  select_lock_changes(k);
  bool caps = k.caps_lock_on();
  // Read after selecting the events: a key let go from here on arrives as an event.
  std::vector<std::uint16_t> held = held_keys(k, caps);
  if (!k.alive()) return fail("the X connection was lost");

  sink.running();
  if (sink.held) sink.held(held);
  if (caps) sink.deliver({KeyEventKind::FlagsChanged, kCapsLock, true});

  auto raw_key = [&](const xcb_input_raw_key_press_event_t& raw, bool down) {
    auto code = k.listener_code(raw.detail);
    if (!code || *code == kCapsLock) return;  // for Caps Lock its lock counts, not the key
    if (is_modifier(*code)) sink.deliver({KeyEventKind::FlagsChanged, *code, down});
    else sink.deliver({down ? KeyEventKind::Down : KeyEventKind::Up, *code, down});
  };
  auto lock_change = [&](const xcb_xkb_state_notify_event_t& state) {
    bool on = state.lockedMods & XCB_MOD_MASK_LOCK;
    if (on == caps) return;
    caps = on;
    sink.deliver({KeyEventKind::FlagsChanged, kCapsLock, on});
  };

  // Ends, with a null event, once the connection breaks.
  while (xcb_generic_event_t* event = xcb_wait_for_event(k.connection())) {
    std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
    std::uint8_t type = event->response_type & 0x7f;
    if (type == XCB_GE_GENERIC) {
      const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
      if (ge->extension != *xi_opcode) continue;
      const auto* raw = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(event);
      if (ge->event_type == XCB_INPUT_RAW_KEY_PRESS) raw_key(*raw, true);
      if (ge->event_type == XCB_INPUT_RAW_KEY_RELEASE) raw_key(*raw, false);
    } else if (type == k.xkb_event()) {
      const auto* state = reinterpret_cast<const xcb_xkb_state_notify_event_t*>(event);
      if (state->xkbType == XCB_XKB_STATE_NOTIFY) lock_change(*state);
    }
  }
  return {};
}

}  // namespace dunra
