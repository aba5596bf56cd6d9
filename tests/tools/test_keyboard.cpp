// The Wayland test desktop's keyboard: one virtual keyboard on the compositor's seat that lives as
// long as this program, so that the seat has a keyboard before any test presses a key (a keyboard
// made for one key loses it). Keys come on standard input, one a line, as evdev codes:
//   +66   KEY_F8 down
//   -66   KEY_F8 up
// Each line is answered on standard output with "ok" once the compositor has the key, or with
// "error ..." for a line it cannot read. The keymap is evdev/us. The compositor takes the modifier
// state only from the client, so it follows the keys pressed here and is sent after every change,
// as a real keyboard's would be. At the end of the input the keys still down are let go.
// KWin offers no virtual keyboard; there the keys go through its fake input (granted to this
// program by a desktop entry of the test session), whose keys join KWin's own keyboard state.
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <set>
#include <string>

#include "fake-input-client-protocol.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace {

struct Globals {
  wl_seat* seat = nullptr;
  zwp_virtual_keyboard_manager_v1* manager = nullptr;
  org_kde_kwin_fake_input* fake_input = nullptr;
};

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  auto* globals = static_cast<Globals*>(data);
  if (!globals->seat && std::strcmp(interface, wl_seat_interface.name) == 0) {
    globals->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  } else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
    globals->manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
        wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
  } else if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4) {
    globals->fake_input = static_cast<org_kde_kwin_fake_input*>(
        wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
  }
}

void on_global_remove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener{on_global, on_global_remove};

// The keymap as the compositor takes it: a file of its text with the closing NUL.
bool send_keymap(zwp_virtual_keyboard_v1* keyboard, xkb_keymap* keymap) {
  char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
  if (!text) return false;
  std::size_t size = std::strlen(text) + 1;
  int fd = memfd_create("test-keyboard-keymap", MFD_CLOEXEC);
  bool written = fd >= 0 && write(fd, text, size) == ssize_t(size);
  std::free(text);
  if (written) zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, uint32_t(size));
  if (fd >= 0) close(fd);
  return written;
}

uint32_t now_ms() {
  using namespace std::chrono;
  return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

class Keyboard {
 public:
  Keyboard(wl_display* display, zwp_virtual_keyboard_v1* keyboard, xkb_keymap* keymap)
      : display_(display), keyboard_(keyboard), state_(xkb_state_new(keymap)) {}
  Keyboard(wl_display* display, org_kde_kwin_fake_input* fake_input) : display_(display), fake_input_(fake_input) {}
  ~Keyboard() {
    if (state_) xkb_state_unref(state_);
  }

  /// The key `code` (evdev) down or up, then the modifier state when the key changed it; true
  /// once the compositor has both.
  bool press(uint32_t code, bool down) {
    if (down) held_.insert(code);
    else held_.erase(code);
    if (fake_input_) {
      org_kde_kwin_fake_input_keyboard_key(fake_input_, code,
                                           down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
      return wl_display_roundtrip(display_) >= 0;
    }
    zwp_virtual_keyboard_v1_key(keyboard_, now_ms(), code,
                                down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    // xkbcommon numbers keys 8 above evdev.
    if (xkb_state_update_key(state_, code + 8, down ? XKB_KEY_DOWN : XKB_KEY_UP) != 0) {
      zwp_virtual_keyboard_v1_modifiers(keyboard_, xkb_state_serialize_mods(state_, XKB_STATE_MODS_DEPRESSED),
                                        xkb_state_serialize_mods(state_, XKB_STATE_MODS_LATCHED),
                                        xkb_state_serialize_mods(state_, XKB_STATE_MODS_LOCKED),
                                        xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_EFFECTIVE));
    }
    return wl_display_roundtrip(display_) >= 0;
  }

  void release_all() {
    while (!held_.empty()) press(*held_.begin(), false);
  }

 private:
  wl_display* display_;
  zwp_virtual_keyboard_v1* keyboard_ = nullptr;
  xkb_state* state_ = nullptr;
  org_kde_kwin_fake_input* fake_input_ = nullptr;
  std::set<uint32_t> held_;
};

// "+N" or "-N" with N a number: the key and whether it goes down.
bool parse_line(const std::string& line, uint32_t& code, bool& down) {
  if (line.size() < 2 || (line[0] != '+' && line[0] != '-')) return false;
  char* end = nullptr;
  unsigned long value = std::strtoul(line.c_str() + 1, &end, 10);
  if (*end != '\0' || value > 0xffff) return false;
  code = uint32_t(value);
  down = line[0] == '+';
  return true;
}

// Types the keys of standard input; the status of the program.
int type_keys(wl_display* display, Keyboard&& keyboard) {
  if (wl_display_roundtrip(display) < 0) return 1;
  std::cout << "ready" << std::endl;

  for (std::string line; std::getline(std::cin, line);) {
    uint32_t code = 0;
    bool down = false;
    if (!parse_line(line, code, down)) {
      std::cout << "error: not +CODE or -CODE: " << line << std::endl;
    } else if (!keyboard.press(code, down)) {
      std::cerr << "test-keyboard: the compositor closed the connection\n";
      return 1;
    } else {
      std::cout << "ok" << std::endl;
    }
  }
  keyboard.release_all();
  return 0;
}

}  // namespace

int main() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    std::cerr << "test-keyboard: no Wayland display\n";
    return 1;
  }
  Globals globals;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, &globals);
  wl_display_roundtrip(display);
  if (globals.fake_input && !globals.manager) {
    org_kde_kwin_fake_input_authenticate(globals.fake_input, "test-keyboard", "the desktop tests' keys");
    return type_keys(display, Keyboard(display, globals.fake_input));
  }
  if (!globals.seat || !globals.manager) {
    std::cerr << "test-keyboard: the compositor offers no seat or no virtual keyboard\n";
    return 1;
  }

  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  xkb_rule_names names{"evdev", "pc105", "us", "", ""};
  xkb_keymap* keymap = context ? xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
  zwp_virtual_keyboard_v1* device =
      zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(globals.manager, globals.seat);
  if (!keymap || !send_keymap(device, keymap) || wl_display_roundtrip(display) < 0) {
    std::cerr << "test-keyboard: the keymap could not be made or sent\n";
    return 1;
  }
  int status = type_keys(display, Keyboard(display, device, keymap));
  zwp_virtual_keyboard_v1_destroy(device);
  wl_display_roundtrip(display);
  xkb_keymap_unref(keymap);
  xkb_context_unref(context);
  wl_display_disconnect(display);
  return status;
}
