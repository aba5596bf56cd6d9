#include "platform/linux/x11/xcb_keyboard.h"

// xcb/xkb.h names a member "explicit", which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>

#include <algorithm>
#include <cstdlib>

#include "platform/linux/key_positions.h"

namespace dunra {

Result<XcbKeyboard> XcbKeyboard::connect() {
  XcbKeyboard k;
  int screen = 0;
  k.connection_.reset(xcb_connect(nullptr, &screen));
  if (!k.alive()) return fail("cannot open the X display");
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(k.connection()));
  for (; it.rem && screen > 0; --screen) xcb_screen_next(&it);
  if (!it.rem) return fail("the X display has no such screen");
  k.root_ = it.data->root;

  if (!xkb_x11_setup_xkb_extension(k.connection(), XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                   XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &k.xkb_event_, nullptr)) {
    return fail("the X server has no XKB");
  }
  k.device_ = xkb_x11_get_core_keyboard_device_id(k.connection());
  k.context_.reset(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
  if (!k.context_ || k.device_ < 0) return fail("no core keyboard");
  if (auto read = k.read_keymap(); !read) return fail(read.error());
  return k;
}

std::uint16_t XcbKeyboard::modifiers_set_by(std::uint32_t keycode) const {
  // X's eight real modifiers, bit 0 to 7.
  static constexpr const char* kRealModifiers[] = {XKB_MOD_NAME_SHIFT, XKB_MOD_NAME_CAPS, XKB_MOD_NAME_CTRL,
                                                   "Mod1", "Mod2", "Mod3", "Mod4", "Mod5"};
  std::uint16_t bits = 0;
  for (xkb_layout_index_t layout = 0; layout < xkb_keymap_num_layouts(keymap_.get()); ++layout) {
    std::unique_ptr<xkb_state, UnrefState> state(xkb_state_new(keymap_.get()));
    if (!state) continue;
    xkb_state_update_mask(state.get(), 0, 0, 0, 0, 0, layout);
    xkb_state_update_key(state.get(), keycode, XKB_KEY_DOWN);
    for (unsigned i = 0; i < 8; ++i) {
      if (xkb_state_mod_name_is_active(state.get(), kRealModifiers[i], XKB_STATE_MODS_EFFECTIVE) > 0) bits |= 1u << i;
    }
  }
  return bits;
}

Result<void> XcbKeyboard::read_keymap() {
  std::unique_ptr<xkb_keymap, UnrefKeymap> keymap(
      xkb_x11_keymap_new_from_device(context_.get(), connection(), device_, XKB_KEYMAP_COMPILE_NO_FLAGS));
  if (!keymap) return fail("the keymap could not be read");
  keymap_ = std::move(keymap);
  positions_ = {};
  for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap_.get());
       code <= xkb_keymap_max_keycode(keymap_.get()) && code < positions_.size(); ++code) {
    if (const char* name = xkb_keymap_key_get_name(keymap_.get(), code)) {
      positions_[code] = listener_code_for_position(name);
    }
  }
  return {};
}

std::optional<std::uint16_t> XcbKeyboard::listener_code(std::uint32_t keycode) const {
  return keycode < positions_.size() ? positions_[keycode] : std::nullopt;
}

std::optional<std::uint32_t> XcbKeyboard::keycode_at(std::uint16_t code) const {
  for (std::uint32_t keycode = 0; keycode < positions_.size(); ++keycode) {
    if (positions_[keycode] == code) return keycode;
  }
  return std::nullopt;
}

namespace {
struct StateReply {
  std::uint8_t locked_mods = 0;
  std::uint8_t group = 0;
};

std::optional<StateReply> keyboard_state(xcb_connection_t* c, std::int32_t device) {
  auto* reply = xcb_xkb_get_state_reply(c, xcb_xkb_get_state(c, xcb_xkb_device_spec_t(device)), nullptr);
  if (!reply) return std::nullopt;
  StateReply state{reply->lockedMods, reply->group};
  std::free(reply);
  return state;
}
}  // namespace

bool XcbKeyboard::caps_lock_on() const {
  auto state = keyboard_state(connection(), device_);
  return state && (state->locked_mods & XCB_MOD_MASK_LOCK);
}

std::optional<std::uint32_t> XcbKeyboard::keycode_for(xkb_keysym_t sym) const {
  auto state = keyboard_state(connection(), device_);
  const xkb_layout_index_t active = state ? state->group : 0;
  const xkb_layout_index_t layouts = xkb_keymap_num_layouts(keymap_.get());
  // The active layout first, then the others in their order.
  for (xkb_layout_index_t n = 0; n < layouts; ++n) {
    const xkb_layout_index_t layout = n == 0 ? active : (n <= active ? n - 1 : n);
    for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap_.get()); code <= xkb_keymap_max_keycode(keymap_.get());
         ++code) {
      const xkb_keysym_t* syms = nullptr;
      int count = xkb_keymap_key_get_syms_by_level(keymap_.get(), code, layout, 0, &syms);
      if (count == 1 && syms[0] == sym) return code;
    }
  }
  return std::nullopt;
}

std::optional<std::uint32_t> XcbKeyboard::spare_keycode() const {
  for (xkb_keycode_t code = std::min<xkb_keycode_t>(xkb_keymap_max_keycode(keymap_.get()), 255);
       code >= xkb_keymap_min_keycode(keymap_.get()) && code > 0; --code) {
    if (xkb_keymap_num_layouts_for_key(keymap_.get(), code) == 0) return code;
  }
  return std::nullopt;
}

}  // namespace dunra
