#include "platform/linux/x11/x11_keyboard_source.h"

#include <xcb/xinput.h>
// xcb/xkb.h names a member "explicit", which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <xkbcommon/xkbcommon-keysyms.h>

#include <poll.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "platform/linux/x11/xcb_keyboard.h"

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

// The modifier bit of the key typing `sym` in the modifier map, or `fallback`.
std::uint16_t modifier_mask(const XcbKeyboard& k, xkb_keysym_t sym, std::uint16_t fallback) {
  auto code = k.keycode_for(sym);
  if (!code) return fallback;
  xcb_connection_t* c = k.connection();
  auto* reply = xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr);
  if (!reply) return fallback;
  const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
  std::uint16_t mask = fallback;
  for (int i = 0; i < 8 * reply->keycodes_per_modifier; ++i) {
    if (codes[i] == *code) {
      mask = std::uint16_t(1u << (i / reply->keycodes_per_modifier));
      break;
    }
  }
  std::free(reply);
  return mask;
}

std::uint16_t modifier_state(const XcbKeyboard& k, unsigned modifiers) {
  std::uint16_t state = 0;
  if (modifiers & kModShift) state |= XCB_MOD_MASK_SHIFT;
  if (modifiers & kModControl) state |= XCB_MOD_MASK_CONTROL;
  if (modifiers & kModAlt) state |= modifier_mask(k, XKB_KEY_Alt_L, XCB_MOD_MASK_1);
  if (modifiers & kModSuper) state |= modifier_mask(k, XKB_KEY_Super_L, XCB_MOD_MASK_4);
  return state;
}

void select_lock_changes(const XcbKeyboard& k) {
  xcb_xkb_select_events(k.connection(), xcb_xkb_device_spec_t(k.device()), XCB_XKB_EVENT_TYPE_STATE_NOTIFY, 0,
                        XCB_XKB_EVENT_TYPE_STATE_NOTIFY, 0, 0, nullptr);
}

// Hands every event of `listening` to `handle` and drops those of `grabbing` (the core events of
// a grabbed key); returns once `listening` breaks.
void serve(const XcbKeyboard& listening, const XcbKeyboard* grabbing,
           const std::function<void(const xcb_generic_event_t&)>& handle) {
  for (;;) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(listening.connection())) {
      handle(*event);
      std::free(event);
    }
    if (!listening.alive()) return;
    bool grabs = grabbing && grabbing->alive();
    if (grabs) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(grabbing->connection())) std::free(event);
    }
    std::array<pollfd, 2> fds{{{xcb_get_file_descriptor(listening.connection()), POLLIN, 0},
                               {grabs ? xcb_get_file_descriptor(grabbing->connection()) : -1, POLLIN, 0}}};
    poll(fds.data(), fds.size(), -1);
  }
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

  // Grabs live on a connection of their own: X hands a client that holds a core grab no raw
  // events of the grabbed key after its press. Without it, nothing is kept.
  auto grabber = XcbKeyboard::connect();
  {
    std::lock_guard lock(mutex_);
    grabbing_ = grabber ? &*grabber : nullptr;
    grabbed_ = {};
  }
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

  auto handle = [&](const xcb_generic_event_t& event) {
    std::uint8_t type = event.response_type & 0x7f;
    if (type == XCB_GE_GENERIC) {
      const auto& ge = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
      if (ge.extension != *xi_opcode) return;
      const auto& raw = reinterpret_cast<const xcb_input_raw_key_press_event_t&>(event);
      if (ge.event_type == XCB_INPUT_RAW_KEY_PRESS) raw_key(raw, true);
      if (ge.event_type == XCB_INPUT_RAW_KEY_RELEASE) raw_key(raw, false);
    } else if (type == k.xkb_event()) {
      const auto& state = reinterpret_cast<const xcb_xkb_state_notify_event_t&>(event);
      if (state.xkbType == XCB_XKB_STATE_NOTIFY) lock_change(state);
    }
  };
  serve(k, grabber ? &*grabber : nullptr, handle);
  std::lock_guard lock(mutex_);
  grabbing_ = nullptr;
  grabbed_ = {};
  return {};
}

void X11KeyboardSource::release_grab() {
  let_go();
  grabbed_ = {};
  xcb_flush(grabbing_->connection());
}

void X11KeyboardSource::let_go() {
  xcb_connection_t* c = grabbing_->connection();
  for (std::uint16_t state : grabbed_.states) xcb_ungrab_key(c, grabbed_.keycode, grabbing_->root(), state);
}

void X11KeyboardSource::suspend_grab() {
  std::lock_guard lock(mutex_);
  if (suspended_++ > 0 || !grabbing_ || grabbed_.states.empty()) return;
  let_go();
  xcb_connection_t* c = grabbing_->connection();
  xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
  // A round trip: the events typed next come over another connection.
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

void X11KeyboardSource::resume_grab() {
  std::lock_guard lock(mutex_);
  if (suspended_ == 0 || --suspended_ > 0 || !grabbing_) return;
  take_grab();
}

void X11KeyboardSource::take_grab() {
  xcb_connection_t* c = grabbing_->connection();
  for (std::uint16_t state : grabbed_.states) {
    xcb_grab_key(c, 0, grabbing_->root(), state, grabbed_.keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
  }
  xcb_flush(c);
}

Result<void> X11KeyboardSource::keep_from_focus(std::optional<KeptKey> key) {
  std::lock_guard lock(mutex_);
  if (!grabbing_) return fail("no connection listens");
  release_grab();
  if (!key) return {};
  const XcbKeyboard& k = *grabbing_;
  auto keycode = k.keycode_at(key->code);
  if (!keycode) return fail("the key is not on this keyboard");
  const std::uint16_t state = modifier_state(k, key->modifiers);
  const std::uint16_t num_lock = modifier_mask(k, XKB_KEY_Num_Lock, XCB_MOD_MASK_2);
  xcb_connection_t* c = k.connection();
  grabbed_.keycode = std::uint8_t(*keycode);
  std::vector<xcb_void_cookie_t> cookies;
  for (std::uint16_t locks : {std::uint16_t(0), std::uint16_t(XCB_MOD_MASK_LOCK), num_lock,
                              std::uint16_t(XCB_MOD_MASK_LOCK | num_lock)}) {
    grabbed_.states.push_back(state | locks);
    cookies.push_back(xcb_grab_key_checked(c, 0, k.root(), state | locks, grabbed_.keycode, XCB_GRAB_MODE_ASYNC,
                                           XCB_GRAB_MODE_ASYNC));
  }
  bool refused = false;
  for (auto cookie : cookies) {
    if (auto* error = xcb_request_check(c, cookie)) {
      refused = true;
      std::free(error);
    }
  }
  if (!refused) return {};
  // Half a grab would keep the key in some lock states only.
  release_grab();
  return fail("another program grabs the key (BadAccess)");
}

}  // namespace dunra
