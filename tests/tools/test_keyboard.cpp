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
// Mutter offers neither: there they go through its remote desktop service on the session bus
// (org.gnome.Mutter.RemoteDesktop), whose session lives as long as this program's connection.
#include <sys/mman.h>
#include <unistd.h>
#include <gio/gio.h>
#include <linux/input-event-codes.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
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

// One way of typing keys into the session; it remembers the keys it holds down.
class Keyboard {
 public:
  virtual ~Keyboard() = default;

  /// The key `code` (evdev) down or up; true once the compositor has it.
  bool press(uint32_t code, bool down) {
    if (down) held_.insert(code);
    else held_.erase(code);
    return send(code, down);
  }

  void release_all() {
    while (!held_.empty()) press(*held_.begin(), false);
  }

 private:
  virtual bool send(uint32_t code, bool down) = 0;

  std::set<uint32_t> held_;
};

// A virtual keyboard of the seat: it sends the modifier state after each key that changed it.
class VirtualKeyboard final : public Keyboard {
 public:
  VirtualKeyboard(wl_display* display, zwp_virtual_keyboard_v1* keyboard, xkb_keymap* keymap)
      : display_(display), keyboard_(keyboard), state_(xkb_state_new(keymap)) {}
  ~VirtualKeyboard() override { xkb_state_unref(state_); }

 private:
  bool send(uint32_t code, bool down) override {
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

  wl_display* display_;
  zwp_virtual_keyboard_v1* keyboard_;
  xkb_state* state_;
};

class FakeInputKeyboard final : public Keyboard {
 public:
  FakeInputKeyboard(wl_display* display, org_kde_kwin_fake_input* fake_input)
      : display_(display), fake_input_(fake_input) {}

 private:
  bool send(uint32_t code, bool down) override {
    org_kde_kwin_fake_input_keyboard_key(fake_input_, code,
                                         down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    return wl_display_roundtrip(display_) >= 0;
  }

  wl_display* display_;
  org_kde_kwin_fake_input* fake_input_;
};

// A session of mutter's remote desktop: its keys join mutter's own keyboard state. A call's
// reply comes once mutter has taken the key.
class MutterRemoteKeyboard final : public Keyboard {
 public:
  /// Null when mutter's service does not answer.
  static std::unique_ptr<MutterRemoteKeyboard> start() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return nullptr;
    std::unique_ptr<MutterRemoteKeyboard> self(new MutterRemoteKeyboard(bus));
    GVariant* made = self->call("/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop", "CreateSession",
                                nullptr, G_VARIANT_TYPE("(o)"));
    if (!made) return nullptr;
    const char* path = nullptr;
    g_variant_get(made, "(&o)", &path);
    self->session_ = path;
    g_variant_unref(made);
    GVariant* started = self->call(self->session_.c_str(), kSession, "Start", nullptr, nullptr);
    if (!started) return nullptr;
    g_variant_unref(started);
    // Mutter's seat drops the first key of a new device: a Shift, which types nothing.
    if (!self->send(KEY_LEFTSHIFT, true) || !self->send(KEY_LEFTSHIFT, false)) return nullptr;
    return self;
  }
  ~MutterRemoteKeyboard() override {
    if (GVariant* stopped = session_.empty() ? nullptr : call(session_.c_str(), kSession, "Stop", nullptr, nullptr)) {
      g_variant_unref(stopped);
    }
    g_object_unref(bus_);
  }

 private:
  static constexpr const char* kSession = "org.gnome.Mutter.RemoteDesktop.Session";

  explicit MutterRemoteKeyboard(GDBusConnection* bus) : bus_(bus) {}

  bool send(uint32_t code, bool down) override {
    GVariant* reply = call(session_.c_str(), kSession, "NotifyKeyboardKeycode", g_variant_new("(ub)", code, down), nullptr);
    if (reply) g_variant_unref(reply);
    return reply != nullptr;
  }

  GVariant* call(const char* path, const char* interface, const char* method, GVariant* args, const GVariantType* type) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus_, "org.gnome.Mutter.RemoteDesktop", path, interface, method, args,
                                                  type, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (!reply) {
      std::cerr << "test-keyboard: " << method << ": " << error->message << "\n";
      g_error_free(error);
    }
    return reply;
  }

  GDBusConnection* bus_;
  std::string session_;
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
int type_keys(Keyboard& keyboard) {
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

// The session's keys through the virtual keyboard, made with its keymap.
int type_with_virtual_keyboard(wl_display* display, const Globals& globals) {
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  xkb_rule_names names{"evdev", "pc105", "us", "", ""};
  xkb_keymap* keymap = context ? xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
  zwp_virtual_keyboard_v1* device =
      zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(globals.manager, globals.seat);
  if (!keymap || !send_keymap(device, keymap) || wl_display_roundtrip(display) < 0) {
    std::cerr << "test-keyboard: the keymap could not be made or sent\n";
    return 1;
  }
  int status = 0;
  {
    VirtualKeyboard keyboard(display, device, keymap);
    status = type_keys(keyboard);
  }
  zwp_virtual_keyboard_v1_destroy(device);
  wl_display_roundtrip(display);
  xkb_keymap_unref(keymap);
  xkb_context_unref(context);
  return status;
}

int type_with_globals(wl_display* display, const Globals& globals) {
  if (globals.seat && globals.manager) return type_with_virtual_keyboard(display, globals);
  if (globals.fake_input) {
    org_kde_kwin_fake_input_authenticate(globals.fake_input, "test-keyboard", "the desktop tests' keys");
    if (wl_display_roundtrip(display) < 0) return 1;
    FakeInputKeyboard keyboard(display, globals.fake_input);
    return type_keys(keyboard);
  }
  if (auto keyboard = MutterRemoteKeyboard::start()) return type_keys(*keyboard);
  std::cerr << "test-keyboard: the compositor offers no virtual keyboard, no fake input and no remote desktop\n";
  return 1;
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
  int status = type_with_globals(display, globals);
  wl_display_disconnect(display);
  return status;
}
