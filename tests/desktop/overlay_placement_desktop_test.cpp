// The overlay's place on the real X screen (1920x1080), through the real GTK shell with the
// program's four windows. Each case runs in a fresh process, since the GDK scale factor is fixed
// when GTK starts.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "capture/overlay.h"
#include "context/window_table.h"
#include "core/app.h"
#include "desktop/program_under_test.h"
#include "platform/linux/gtk_shell.h"
#include "test_env.h"

// X last: its macros clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

namespace dunra::desktop_test {
namespace {

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Geometry&) const = default;
};

// Position on the root window and size of the X window itself, in physical pixels.
Geometry x_geometry(Display* display, ::Window xid) {
  XWindowAttributes attributes{};
  Geometry g;
  if (!XGetWindowAttributes(display, xid, &attributes)) return g;
  ::Window child;
  XTranslateCoordinates(display, xid, DefaultRootWindow(display), 0, 0, &g.x, &g.y, &child);
  g.width = attributes.width;
  g.height = attributes.height;
  return g;
}

std::set<std::string> atom_list(Display* display, ::Window xid, const char* property) {
  std::set<std::string> out;
  Atom type;
  int format;
  unsigned long items, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, xid, XInternAtom(display, property, False), 0, 64, False, XA_ATOM, &type, &format,
                         &items, &after, &data) == Success && data) {
    for (unsigned long i = 0; i < items; ++i) {
      char* name = XGetAtomName(display, reinterpret_cast<Atom*>(data)[i]);
      out.insert(name);
      XFree(name);
    }
    XFree(data);
  }
  return out;
}

// Watches, on its own connection, where the top-level window that holds a window (the window
// manager's frame, or the window itself) stands when it is first mapped. A window that is placed
// only after it was mapped shows for a moment wherever the window manager put it first.
class FirstMapWatch {
 public:
  explicit FirstMapWatch(::Window xid) : display_(XOpenDisplay(nullptr)), xid_(xid) {
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_, xid, &attributes)) positions_[xid] = {attributes.x, attributes.y};
    XSync(display_, False);
  }
  ~FirstMapWatch() { XCloseDisplay(display_); }

  /// Reads the events so far; the position at the first map of the top-level window, once mapped.
  std::optional<std::pair<int, int>> position_at_first_map() {
    while (XPending(display_)) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == CreateNotify) positions_[event.xcreatewindow.window] = {event.xcreatewindow.x, event.xcreatewindow.y};
      if (event.type == ConfigureNotify) positions_[event.xconfigure.window] = {event.xconfigure.x, event.xconfigure.y};
      if (event.type == MapNotify && !first_map_.contains(event.xmap.window) && positions_.contains(event.xmap.window)) {
        first_map_[event.xmap.window] = positions_[event.xmap.window];
      }
    }
    auto top = top_level();
    if (!top || !first_map_.contains(*top)) return std::nullopt;
    return first_map_[*top];
  }

 private:
  std::optional<::Window> top_level() {
    ::Window at = xid_, root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    while (XQueryTree(display_, at, &root, &parent, &children, &count)) {
      if (children) XFree(children);
      if (parent == root) return at;
      at = parent;
    }
    return std::nullopt;
  }

  Display* display_;
  ::Window xid_;
  std::map<::Window, std::pair<int, int>> positions_;
  std::map<::Window, std::pair<int, int>> first_map_;
};

bool takes_input(Display* display, ::Window xid) {
  XWMHints* hints = XGetWMHints(display, xid);
  bool input = !hints || !(hints->flags & InputHint) || hints->input;
  if (hints) XFree(hints);
  return input;
}

// Runs in the child: builds the shell, converts the overlay as the set-up step does, shows it
// for the first time from another thread as a recording start does and prints what the X
// server reports.
[[noreturn]] void place_and_report(const char* scale) {
  char home[] = "/tmp/dunra-overlay-XXXXXX";  // the log of this child only
  if (!mkdtemp(home)) std::_Exit(3);
  setenv("HOME", home, 1);
  unsetenv("XDG_DATA_HOME");
  setenv("GDK_SCALE", scale, 1);
  setenv("GDK_BACKEND", "x11", 1);
  if (!display_ready(10s) || !gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "no display\n");
    std::_Exit(2);
  }
  ShellConfig config;
  config.windows = window_table();
  config.serve = [](std::string_view) -> std::optional<Asset> {
    return Asset{"<!doctype html><html><body></body></html>", "text/html"};
  };
  config.dispatcher = [](std::string, nlohmann::json, std::function<void(CommandReply)>) { return false; };
  auto* shell = new GtkShell(std::move(config));  // windows live as long as the process
  shell->create_windows();
  App app;
  app.shell = shell;
  apply_overlay_fullscreen(app);
  GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(shell->web_view(kOverlay)));
  Display* display = GDK_DISPLAY_XDISPLAY(gtk_widget_get_display(window));
  ::Window xid = GDK_WINDOW_XID(gtk_widget_get_window(window));
  FirstMapWatch watch(xid);

  std::atomic<bool> placed{false};
  std::thread worker([&] {
    show_and_place_overlay(app);
    placed = true;
  });
  spin_until([&] { return placed.load(); }, 10s);
  worker.join();
  std::optional<std::pair<int, int>> first_shown;
  spin_until([&] { return (first_shown = watch.position_at_first_map()).has_value(); }, 10s);
  // What the placement's log line read back.
  std::pair<int, int> logged{-1, -1};
  std::string log = read_log_text();
  if (auto at = log.find("outer_after=("); at != std::string::npos) {
    std::sscanf(log.c_str() + at, "outer_after=(%d,%d)", &logged.first, &logged.second);
  }
  // The window manager applies the move and the resize when it gets round to them.
  int s = std::atoi(scale);
  Geometry expected{(1920 - 360 * s) / 2, 1080 - 108 * s - 46 * s, 360 * s, 108 * s};
  Geometry got;
  spin_until([&] {
    XSync(display, False);
    got = x_geometry(display, xid);
    return got == expected;
  }, 5s);
  auto outer = shell->window_outer_position(kOverlay);
  std::string type;
  for (const auto& name : atom_list(display, xid, "_NET_WM_WINDOW_TYPE")) type += name;
  std::fprintf(stderr, "overlay %dx%d at %d,%d outer %d,%d input %d type %s first shown at %d,%d logged %d,%d\n",
               got.width, got.height, got.x, got.y, outer ? outer->x : -1, outer ? outer->y : -1,
               takes_input(display, xid) ? 1 : 0, type.c_str(), first_shown ? first_shown->first : -1,
               first_shown ? first_shown->second : -1, logged.first, logged.second);
  std::fflush(stderr);
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
  std::_Exit(0);
}

class OverlayPlacement : public ::testing::Test {
 protected:
  // A fresh process for each case: GTK is started once per process, with the scale it found.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Also a utility window that never takes the keyboard focus. (The test window manager keeps no
// above / skip-taskbar states in _NET_WM_STATE, so those are not read back.)
TEST_F(OverlayPlacement, CentredAboveTheBottomEdgeAtScaleOne) {
  EXPECT_EXIT(place_and_report("1"), ::testing::ExitedWithCode(0),
              "overlay 360x108 at 780,926 outer 780,926 input 0 type _NET_WM_WINDOW_TYPE_UTILITY first shown at "
              "780,926 logged 780,926\n");
}

TEST_F(OverlayPlacement, PhysicalPixelsAtScaleTwo) {
  EXPECT_EXIT(place_and_report("2"), ::testing::ExitedWithCode(0),
              "overlay 720x216 at 600,772 outer 600,772 input 0 type _NET_WM_WINDOW_TYPE_UTILITY first shown at "
              "600,772 logged 600,772\n");
}

}  // namespace
}  // namespace dunra::desktop_test
