#include "platform/linux/x11_key_injector.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "platform/linux/x11_key_positions.h"

namespace dunra {

namespace {

KeySym keysym_for(std::uint16_t key) {
  switch (key) {
    case 55: return XK_Control_L;  // the command modifier
    case 9: return XK_v;
    case 8: return XK_c;
    default: return NoSymbol;
  }
}

class XTestEventSource : public KeyEventSource {
 public:
  explicit XTestEventSource(Display* display) : display_(display), positions_(read_key_positions(display)) {
    survive_connection_loss(display_, &lost_);
  }
  ~XTestEventSource() override { XCloseDisplay(display_); }

  std::optional<SyntheticKey> create(std::uint16_t key, bool down, bool) override {
    KeySym sym = keysym_for(key);
    if (sym == NoSymbol || lost_) return std::nullopt;
    KeyCode code = XKeysymToKeycode(display_, sym);
    if (code == 0) return std::nullopt;
    return SyntheticKey{code, positions_[code].value_or(key), down};
  }

  bool post(const SyntheticKey& key) override {
    bool sent = XTestFakeKeyEvent(display_, key.native, key.down, CurrentTime);
    XFlush(display_);
    return sent && !lost_;
  }

 private:
  Display* display_;
  bool lost_ = false;
  KeyPositionMap positions_;
};

}  // namespace

Result<std::unique_ptr<KeyEventSource>> X11KeyInjector::open() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return fail("cannot open the X display");
  int event, error, major, minor;
  if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
    XCloseDisplay(display);
    return fail("no XTest extension");
  }
  return std::unique_ptr<KeyEventSource>(std::make_unique<XTestEventSource>(display));
}

}  // namespace dunra
