#include "platform/linux/x11_keyboard_source.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>
#include <poll.h>

#include <memory>

#include "platform/linux/x11_key_positions.h"

namespace dunra {

namespace {

constexpr std::uint16_t kCapsLock = 57;

bool is_modifier(std::uint16_t code) { return code >= 54 && code <= 62 && code != kCapsLock; }

struct CloseDisplay {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, CloseDisplay>;

bool caps_lock_on(Display* d) {
  XkbStateRec state{};
  return XkbGetState(d, XkbUseCoreKbd, &state) == Success && (state.locked_mods & LockMask);
}

// Listens for raw key presses and releases on the root window, from every master keyboard.
Result<int> select_raw_keys(Display* d) {
  int opcode, event, error;
  if (!XQueryExtension(d, "XInputExtension", &opcode, &event, &error)) return fail("no XInput extension");
  int major = 2, minor = 2;
  if (XIQueryVersion(d, &major, &minor) != Success) return fail("XInput 2.2 is not available");
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawKeyPress);
  XISetMask(bits, XI_RawKeyRelease);
  XIEventMask mask{XIAllMasterDevices, sizeof(bits), bits};
  XISelectEvents(d, DefaultRootWindow(d), &mask, 1);
  return opcode;
}

Result<int> select_lock_changes(Display* d) {
  int opcode, event, error, major = XkbMajorVersion, minor = XkbMinorVersion;
  if (!XkbQueryExtension(d, &opcode, &event, &error, &major, &minor)) return fail("no XKB extension");
  XkbSelectEventDetails(d, XkbUseCoreKbd, XkbStateNotify, XkbModifierLockMask, XkbModifierLockMask);
  return event;
}

}  // namespace

Result<void> X11KeyboardSource::run(const KeyEventSink& sink) {
  DisplayPtr display(XOpenDisplay(nullptr));
  if (!display) return fail("cannot open the X display");
  Display* d = display.get();
  bool lost = false;
  survive_connection_loss(d, &lost);

  auto xi_opcode = select_raw_keys(d);
  if (!xi_opcode) return fail(xi_opcode.error());
  auto xkb_event = select_lock_changes(d);
  if (!xkb_event) return fail(xkb_event.error());
  KeyPositionMap positions = read_key_positions(d);
  bool caps = caps_lock_on(d);
  XSync(d, False);
  if (lost) return fail("the X connection was lost");

  sink.running();
  if (caps) sink.deliver({KeyEventKind::FlagsChanged, kCapsLock, true});

  auto raw_key = [&](const XIRawEvent& raw, bool down) {
    if (raw.detail < 0 || raw.detail >= int(positions.size()) || !positions[raw.detail]) return;
    std::uint16_t code = *positions[raw.detail];
    if (code == kCapsLock) return;  // its lock, not the key, is what counts (below)
    if (is_modifier(code)) sink.deliver({KeyEventKind::FlagsChanged, code, down});
    else sink.deliver({down ? KeyEventKind::Down : KeyEventKind::Up, code, down});
  };

  pollfd fd{ConnectionNumber(d), POLLIN, 0};
  while (!lost) {
    while (!lost && XPending(d) > 0) {
      XEvent event;
      XNextEvent(d, &event);
      if (event.type == *xkb_event) {
        const auto& state = reinterpret_cast<const XkbStateNotifyEvent&>(event);
        bool on = state.locked_mods & LockMask;
        if (state.xkb_type == XkbStateNotify && on != caps) {
          caps = on;
          sink.deliver({KeyEventKind::FlagsChanged, kCapsLock, on});
        }
      } else if (event.xcookie.type == GenericEvent && event.xcookie.extension == *xi_opcode &&
                 XGetEventData(d, &event.xcookie)) {
        const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
        if (event.xcookie.evtype == XI_RawKeyPress) raw_key(*raw, true);
        if (event.xcookie.evtype == XI_RawKeyRelease) raw_key(*raw, false);
        XFreeEventData(d, &event.xcookie);
      }
    }
    if (lost) break;
    poll(&fd, 1, -1);
    if (fd.revents & (POLLHUP | POLLERR)) XNoOp(d), XFlush(d);  // lets Xlib see the loss
  }
  return {};
}

}  // namespace dunra
