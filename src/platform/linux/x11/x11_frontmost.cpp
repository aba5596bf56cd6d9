#include "platform/linux/x11/x11_frontmost.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>
#include <string>

namespace dunra {
namespace {

using DisplayPtr = std::unique_ptr<Display, decltype(&XCloseDisplay)>;

struct Property {
  Atom type = None;
  int format = 0;
  std::string bytes;
};

// The property as stored, or nullopt when the window lacks it.
std::optional<Property> read_property(Display* d, Window w, const char* name, Atom type) {
  Atom prop = XInternAtom(d, name, True);
  if (prop == None) return std::nullopt;
  Property out;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, prop, 0, 4096, False, type, &out.type, &out.format, &count, &after, &data) !=
          Success ||
      !data) {
    return std::nullopt;
  }
  // 32-bit items come as longs from Xlib.
  std::size_t item = out.format == 32 ? sizeof(long) : static_cast<std::size_t>(out.format / 8);
  out.bytes.assign(reinterpret_cast<char*>(data), count * item);
  XFree(data);
  if (out.type == None) return std::nullopt;
  return out;
}

std::optional<Window> active_window(Display* d) {
  auto prop = read_property(d, DefaultRootWindow(d), "_NET_ACTIVE_WINDOW", XA_WINDOW);
  if (!prop || prop->format != 32 || prop->bytes.size() < sizeof(long)) return std::nullopt;
  Window w = static_cast<Window>(*reinterpret_cast<const unsigned long*>(prop->bytes.data()));
  if (w == None) return std::nullopt;
  return w;
}

}  // namespace

std::optional<FrontmostWindow> X11Frontmost::frontmost() {
  DisplayPtr display(XOpenDisplay(nullptr), &XCloseDisplay);
  if (!display) return std::nullopt;
  Display* d = display.get();
  auto window = active_window(d);
  if (!window) return std::nullopt;

  // WM_CLASS holds the instance name and the class name, each ending in a NUL.
  std::string instance, klass;
  if (auto wm_class = read_property(d, *window, "WM_CLASS", XA_STRING)) {
    const std::string& b = wm_class->bytes;
    auto nul = b.find('\0');
    instance = b.substr(0, nul);
    if (nul != std::string::npos) klass = b.substr(nul + 1, b.find('\0', nul + 1) - nul - 1);
  }
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  FrontmostWindow front;
  front.window_instance = instance;
  front.window_class = klass;
  auto gtk_id = read_property(d, *window, "_GTK_APPLICATION_ID", utf8);
  if (gtk_id && !gtk_id->bytes.empty()) front.app_id = gtk_id->bytes;
  else front.app_id = !klass.empty() ? klass : instance;
  if (!klass.empty()) front.name = klass;
  else if (auto name = read_property(d, *window, "_NET_WM_NAME", utf8)) front.name = name->bytes;
  return front;
}

}  // namespace dunra
