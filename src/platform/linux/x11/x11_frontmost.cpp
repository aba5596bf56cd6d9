#include "platform/linux/x11/x11_frontmost.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>

#include <filesystem>
#include <memory>
#include <mutex>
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

std::optional<Window> parent_of(Display* d, Window w) {
  Window root = None, parent = None;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &count)) return std::nullopt;
  if (children) XFree(children);
  if (parent == None || parent == root) return std::nullopt;
  return parent;
}

// The window itself or the nearest of its ancestors that names its class: the application's
// top-level, whichever of its inner windows holds the focus.
std::optional<Window> classed_top_level(Display* d, Window w) {
  for (std::optional<Window> at = w; at; at = parent_of(d, *at)) {
    if (read_property(d, *at, "WM_CLASS", XA_STRING)) return at;
  }
  return std::nullopt;
}

// The top-level window the pointer is over; None over the bare root.
Window under_pointer(Display* d) {
  Window root = None, child = None;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned int mask = 0;
  if (!XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask)) return None;
  return child;
}

// Without a window manager nobody sets _NET_ACTIVE_WINDOW; keys then go to the input focus, or,
// while the focus is the root or follows the pointer, to the window under the pointer.
std::optional<Window> focus_window(Display* d) {
  Window focus = None;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  if (focus == PointerRoot || focus == DefaultRootWindow(d)) focus = under_pointer(d);
  if (focus == None) return std::nullopt;
  return classed_top_level(d, focus);
}

// A request about a window that went away meanwhile fails; Xlib's default answer to that ends
// the process. The handler is the process's own, so callers on other threads take turns.
class IgnoredXErrors {
 public:
  explicit IgnoredXErrors(Display* d) : lock_(mutex()), display_(d), previous_(XSetErrorHandler(ignore)) {}
  ~IgnoredXErrors() {
    XSync(display_, False);
    XSetErrorHandler(previous_);
  }
  IgnoredXErrors(const IgnoredXErrors&) = delete;
  IgnoredXErrors& operator=(const IgnoredXErrors&) = delete;

 private:
  static int ignore(Display*, XErrorEvent*) { return 0; }
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  std::lock_guard<std::mutex> lock_;
  Display* display_;
  XErrorHandler previous_;
};


// The window the manager names active, else the one keys go to.
std::optional<Window> front_window(Display* d) {
  auto window = active_window(d);
  return window ? window : focus_window(d);
}

// The file name of the executable of the process that set the window's _NET_WM_PID.
std::string executable_of(Display* d, Window w) {
  auto prop = read_property(d, w, "_NET_WM_PID", XA_CARDINAL);
  if (!prop || prop->format != 32 || prop->bytes.size() < sizeof(long)) return {};
  const unsigned long pid = *reinterpret_cast<const unsigned long*>(prop->bytes.data());
  std::error_code error;
  auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
  return error ? std::string() : exe.filename().string();
}

// The X client (its resource base) that made window `w`, as the server tells it.
std::optional<XID> client_of(Display* d, Window w) {
  XResClientIdSpec spec{w, XRES_CLIENT_ID_XID_MASK};
  long count = 0;
  XResClientIdValue* ids = nullptr;
  if (XResQueryClientIds(d, 1, &spec, &count, &ids) != Success) return std::nullopt;
  std::optional<XID> client;
  if (count > 0 && XResGetClientIdType(&ids[0]) == XRES_CLIENT_ID_XID) client = ids[0].spec.client;
  XResClientIdsDestroy(count, ids);
  return client;
}

bool has_xres(Display* d) {
  int event = 0, error = 0;
  int major = 0, minor = 0;
  return XResQueryExtension(d, &event, &error) && XResQueryVersion(d, &major, &minor) &&
         (major > 1 || (major == 1 && minor >= 2));
}

}  // namespace

bool X11Frontmost::front_owns_marked_text() {
  DisplayPtr display(XOpenDisplay(nullptr), &XCloseDisplay);
  if (!display) return false;
  Display* d = display.get();
  IgnoredXErrors ignored(d);
  auto window = front_window(d);
  if (!window || !has_xres(d)) return false;
  Window owner = XGetSelectionOwner(d, XA_PRIMARY);
  if (owner == None) return false;
  auto front = client_of(d, *window);
  return front && client_of(d, owner) == front;
}

std::optional<FrontmostWindow> X11Frontmost::frontmost() {
  DisplayPtr display(XOpenDisplay(nullptr), &XCloseDisplay);
  if (!display) return std::nullopt;
  Display* d = display.get();
  IgnoredXErrors ignored(d);
  auto window = front_window(d);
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
  front.executable = executable_of(d, *window);
  auto gtk_id = read_property(d, *window, "_GTK_APPLICATION_ID", utf8);
  if (gtk_id && !gtk_id->bytes.empty()) front.app_id = gtk_id->bytes;
  else front.app_id = !klass.empty() ? klass : instance;
  if (!klass.empty()) front.name = klass;
  else if (auto name = read_property(d, *window, "_NET_WM_NAME", utf8)) front.name = name->bytes;
  return front;
}

}  // namespace dunra
