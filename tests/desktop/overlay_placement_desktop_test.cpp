// The overlay's place on the real X screen (1920x1080), through the real GTK shell with the
// program's four windows. Each case runs in a fresh process, since the GDK scale factor is fixed
// when GTK starts.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>

#include "capture/overlay.h"
#include "context/window_table.h"
#include "core/app.h"
#include "desktop/program_under_test.h"
#include "platform/linux/gtk_shell.h"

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

bool takes_input(Display* display, ::Window xid) {
  XWMHints* hints = XGetWMHints(display, xid);
  bool input = !hints || !(hints->flags & InputHint) || hints->input;
  if (hints) XFree(hints);
  return input;
}

// Runs in the child: builds the shell, converts the overlay as the set-up step does, shows it,
// places it from another thread and prints what the X server reports.
[[noreturn]] void place_and_report(const char* scale) {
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
  shell->show_window_now(kOverlay);
  GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(shell->web_view(kOverlay)));
  spin_until([&] { return gtk_widget_get_mapped(window) != FALSE; }, 10s);

  std::atomic<bool> placed{false};
  std::thread worker([&] {
    place_overlay(app);
    placed = true;
  });
  spin_until([&] { return placed.load(); }, 10s);
  worker.join();

  Display* display = GDK_DISPLAY_XDISPLAY(gtk_widget_get_display(window));
  ::Window xid = GDK_WINDOW_XID(gtk_widget_get_window(window));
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
  std::fprintf(stderr, "overlay %dx%d at %d,%d outer %d,%d input %d type %s\n", got.width, got.height, got.x, got.y,
               outer ? outer->x : -1, outer ? outer->y : -1, takes_input(display, xid) ? 1 : 0, type.c_str());
  std::fflush(stderr);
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
              "overlay 360x108 at 780,926 outer 780,926 input 0 type _NET_WM_WINDOW_TYPE_UTILITY\n");
}

TEST_F(OverlayPlacement, PhysicalPixelsAtScaleTwo) {
  EXPECT_EXIT(place_and_report("2"), ::testing::ExitedWithCode(0),
              "overlay 720x216 at 600,772 outer 600,772 input 0 type _NET_WM_WINDOW_TYPE_UTILITY\n");
}

}  // namespace
}  // namespace dunra::desktop_test
