#include "platform/linux/x11/x11_keyboard_source.h"

#include <xcb/xinput.h>
// xcb/xkb.h names a member "explicit", which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <xkbcommon/xkbcommon-keysyms.h>

#include <poll.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>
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

// The server's modifier map: for each keycode, the modifier bits it sets.
std::array<std::uint16_t, 256> modifier_map(const XcbKeyboard& k) {
  std::array<std::uint16_t, 256> bits{};
  xcb_connection_t* c = k.connection();
  auto* reply = xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr);
  if (!reply) return bits;
  const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
  for (int i = 0; i < 8 * reply->keycodes_per_modifier; ++i) {
    bits[codes[i]] |= std::uint16_t(1u << (i / reply->keycodes_per_modifier));
  }
  std::free(reply);
  return bits;
}

struct BoundModifier {
  unsigned bit;                 // ModifierBit
  xkb_keysym_t sym;             // the key symbol that usually sets its X modifier
  std::uint16_t fallback;       // that modifier where no key types the symbol
  std::uint16_t left, right;    // its keys' listener codes
};
constexpr BoundModifier kBoundModifiers[] = {
    {kModShift, XKB_KEY_Shift_L, XCB_MOD_MASK_SHIFT, 56, 60},
    {kModControl, XKB_KEY_Control_L, XCB_MOD_MASK_CONTROL, 59, 62},
    {kModAlt, XKB_KEY_Alt_L, XCB_MOD_MASK_1, 58, 61},
    {kModSuper, XKB_KEY_Super_L, XCB_MOD_MASK_4, 55, 54},
};

using ModifierMap = std::array<std::uint16_t, 256>;

// The X modifier bits of `m`'s usual key symbol.
std::uint16_t usual_bits(const XcbKeyboard& k, const ModifierMap& map, const BoundModifier& m, std::uint16_t locks) {
  auto usual = k.keycode_for(m.sym);
  return usual && map[*usual] ? map[*usual] & ~locks : m.fallback;
}

// The X modifier bits that count as `m` held, as the listener counts it: the bit of its usual
// key symbol and those its two keys set where they are (in most European layouts the right Alt
// is AltGr, Mod5), by the modifier map and by the keys' own actions. The locks are never among
// them.
std::uint16_t bits_held_as(const XcbKeyboard& k, const ModifierMap& map, const BoundModifier& m, std::uint16_t locks) {
  std::uint16_t bits = usual_bits(k, map, m, locks);
  for (std::uint16_t code : {m.left, m.right}) {
    if (auto keycode = k.keycode_at(code)) bits |= map[*keycode] | k.modifiers_set_by(*keycode);
  }
  return bits & ~locks;
}

struct GrabStates {
  std::uint16_t base = 0;            // the bound modifiers alone, as their usual bits
  std::uint16_t locks = 0;           // Caps Lock and Num Lock
  std::vector<std::uint16_t> states;  // every state the listener takes for the binding
};

// Every modifier state in which the listener finds the bound modifiers held: whatever else is
// held with them (Shift, AltGr, the locks) the key must not reach the focused window.
GrabStates grab_states(const XcbKeyboard& k, unsigned modifiers) {
  const auto map = modifier_map(k);
  auto num_lock = k.keycode_for(XKB_KEY_Num_Lock);
  const std::uint16_t locks = XCB_MOD_MASK_LOCK | (num_lock && map[*num_lock] ? map[*num_lock] : XCB_MOD_MASK_2);
  GrabStates out;
  out.locks = locks;
  std::vector<std::uint16_t> required;
  for (const BoundModifier& m : kBoundModifiers) {
    if (!(modifiers & m.bit)) continue;
    out.base |= usual_bits(k, map, m, locks);
    required.push_back(bits_held_as(k, map, m, locks));
  }
  for (std::uint16_t state = 0; state < 256; ++state) {
    if (std::all_of(required.begin(), required.end(), [&](std::uint16_t bits) { return state & bits; })) {
      out.states.push_back(state);
    }
  }
  return out;
}

// The lock changes, and every change of the keymap or of the modifier map.
void select_keyboard_changes(const XcbKeyboard& k) {
  constexpr std::uint16_t kEvents = XCB_XKB_EVENT_TYPE_STATE_NOTIFY | XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY |
                                    XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
  constexpr std::uint16_t kMapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                                      XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS |
                                      XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS |
                                      XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
  xcb_xkb_select_events(k.connection(), xcb_xkb_device_spec_t(k.device()), kEvents, 0, kEvents, kMapParts,
                        kMapParts, nullptr);
}

bool keymap_changed(const XcbKeyboard& k, const xcb_generic_event_t& event) {
  std::uint8_t type = event.response_type & 0x7f;
  if (type == XCB_MAPPING_NOTIFY) return true;
  if (type != k.xkb_event()) return false;
  const auto& xkb = reinterpret_cast<const xcb_xkb_state_notify_event_t&>(event);
  return xkb.xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY || xkb.xkbType == XCB_XKB_MAP_NOTIFY;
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
  XcbKeyboard& k = *keyboard;
  auto xi_opcode = select_raw_keys(k);
  if (!xi_opcode) return fail(xi_opcode.error());
  select_keyboard_changes(k);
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
    if (keymap_changed(k, event)) return follow_keymap(k);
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
  if (std::exchange(keymap_changed_, false) && kept_) {
    (void)grab_kept();
    return;
  }
  take_grab();
}

void X11KeyboardSource::follow_keymap(XcbKeyboard& listening) {
  (void)listening.read_keymap();
  std::lock_guard lock(mutex_);
  if (!grabbing_) return;
  (void)grabbing_->read_keymap();
  if (!kept_) return;
  // Held for a paste: the grab is taken anew when the paste lets go.
  if (suspended_ > 0) {
    keymap_changed_ = true;
    return;
  }
  (void)grab_kept();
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
  kept_ = key;
  if (!grabbing_) return fail("no connection listens");
  return grab_kept();
}

Result<void> X11KeyboardSource::grab_kept() {
  release_grab();
  if (!kept_) return {};
  const XcbKeyboard& k = *grabbing_;
  auto keycode = k.keycode_at(kept_->code);
  if (!keycode) return fail("the key is not on this keyboard");
  const GrabStates wanted = grab_states(k, kept_->modifiers);
  xcb_connection_t* c = k.connection();
  grabbed_.keycode = std::uint8_t(*keycode);
  std::vector<xcb_void_cookie_t> cookies;
  for (std::uint16_t state : wanted.states) {
    cookies.push_back(
        xcb_grab_key_checked(c, 0, k.root(), state, grabbed_.keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  }
  bool refused = false;
  for (std::size_t i = 0; i < cookies.size(); ++i) {
    auto* error = xcb_request_check(c, cookies[i]);
    if (!error) {
      grabbed_.states.push_back(wanted.states[i]);
      continue;
    }
    std::free(error);
    // A state with more modifiers held that another program grabs is that program's: the
    // focused window does not get it either. The bound modifiers themselves must be ours.
    const std::uint16_t extra = wanted.states[i] & ~wanted.base;
    if ((extra & ~wanted.locks) == 0) refused = true;
  }
  if (!refused) return {};
  // Half a grab would keep the key in some lock states only.
  release_grab();
  return fail("another program grabs the key (BadAccess)");
}

}  // namespace dunra
