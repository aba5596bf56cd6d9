#pragma once
// Whether a program holds a passive grab of a key, asked as X tells it: a grab of the same key
// and modifiers by a connection of our own is refused (BadAccess) while another client holds it.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <memory>

namespace dunra::desktop_test {

/// A passive grab of `keysym` with `modifiers` on the root window, over a connection of its own,
/// held while the object lives; refused() when another client holds the grab already.
class KeyGrab {
 public:
  KeyGrab(const char* keysym, unsigned modifiers) : display_(XOpenDisplay(nullptr), &XCloseDisplay) {
    if (!display_) return;
    Display* d = display_.get();
    code_ = XKeysymToKeycode(d, XStringToKeysym(keysym));
    modifiers_ = modifiers;
    refused_now() = false;
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent* e) {
      if (e->error_code == BadAccess) refused_now() = true;
      return 0;
    });
    XGrabKey(d, code_, modifiers, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync);
    XSync(d, False);
    XSetErrorHandler(previous);
    refused_ = refused_now();
  }
  ~KeyGrab() {
    if (!display_ || refused_) return;
    XUngrabKey(display_.get(), code_, modifiers_, DefaultRootWindow(display_.get()));
    XSync(display_.get(), False);
  }
  KeyGrab(const KeyGrab&) = delete;
  KeyGrab& operator=(const KeyGrab&) = delete;

  bool refused() const { return refused_; }

 private:
  static bool& refused_now() {
    static bool refused = false;
    return refused;
  }

  std::unique_ptr<Display, decltype(&XCloseDisplay)> display_;
  KeyCode code_ = 0;
  unsigned modifiers_ = 0;
  bool refused_ = false;
};

/// Whether another client holds a passive grab of `keysym` with `modifiers`.
inline bool grabbed_elsewhere(const char* keysym, unsigned modifiers) { return KeyGrab(keysym, modifiers).refused(); }

}  // namespace dunra::desktop_test
