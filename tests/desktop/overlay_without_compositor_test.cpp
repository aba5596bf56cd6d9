// The real program's overlay on a desktop without a compositing manager (the test desktop's
// matchbox composites nothing): during a recording the screen shows the desktop's background at
// the overlay window's corners, not a black box around the pill; a compositor that starts (a
// client taking _NET_WM_CM_S0) takes the shape away and one that stops brings it back.
// gtest before Xlib, whose macros (None, Bool) would break it where files are built together.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fmt/format.h>
#include <gtk/gtk.h>

#include <array>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "capture/hotkey_binding.h"
#include "desktop/dictation_desktop_support.h"
#include "fakes/fake_http_server.h"

namespace dunra::desktop_test {
namespace {

constexpr unsigned long kBackground = 0x3c6e91;  // the root window's colour, set by the test

using DisplayPtr = std::unique_ptr<Display, decltype(&XCloseDisplay)>;

struct Placed {
  int x = 0, y = 0, width = 0, height = 0;
};

// The shown window titled `title` of process `pid`, in root coordinates.
std::optional<Placed> shown_window(Display* d, pid_t pid, const std::string& title) {
  Atom pid_atom = XInternAtom(d, "_NET_WM_PID", False);
  std::optional<Placed> found;
  std::function<void(Window)> walk = [&](Window w) {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (found || !XQueryTree(d, w, &root, &parent, &children, &count)) return;
    for (unsigned i = 0; i < count && !found; ++i) {
      Window child = children[i];
      Atom type;
      int format;
      unsigned long items, after;
      unsigned char* data = nullptr;
      bool ours = XGetWindowProperty(d, child, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                                     &data) == Success &&
                  data && items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
      if (data) XFree(data);
      char* name = nullptr;
      XWindowAttributes a;
      if (ours && XFetchName(d, child, &name) && name && title == name && XGetWindowAttributes(d, child, &a) &&
          a.map_state == IsViewable) {
        Window ignored;
        Placed p{0, 0, a.width, a.height};
        XTranslateCoordinates(d, child, DefaultRootWindow(d), 0, 0, &p.x, &p.y, &ignored);
        found = p;
      }
      if (name) XFree(name);
      walk(child);
    }
    if (children) XFree(children);
  };
  walk(DefaultRootWindow(d));
  return found;
}

// What the screen shows at the window's four corners (two pixels in) and at its centre.
struct Screen {
  std::array<unsigned long, 4> corners{};
  unsigned long centre = 0;
};

Screen screen_at(Display* d, const Placed& w) {
  Screen s;
  XImage* image = XGetImage(d, DefaultRootWindow(d), w.x, w.y, unsigned(w.width), unsigned(w.height), AllPlanes, ZPixmap);
  if (!image) return s;
  const std::array<std::pair<int, int>, 4> at = {
      {{2, 2}, {w.width - 3, 2}, {2, w.height - 3}, {w.width - 3, w.height - 3}}};
  for (std::size_t i = 0; i < at.size(); ++i) s.corners[i] = XGetPixel(image, at[i].first, at[i].second) & 0xffffff;
  s.centre = XGetPixel(image, w.width / 2, w.height / 2) & 0xffffff;
  XDestroyImage(image);
  return s;
}

bool corners_show_background(const Screen& s) {
  for (unsigned long pixel : s.corners) {
    if (pixel != kBackground) return false;
  }
  return true;
}

std::string describe(const Screen& s) {
  return fmt::format("corners {:06x} {:06x} {:06x} {:06x}, centre {:06x}", s.corners[0], s.corners[1], s.corners[2],
                     s.corners[3], s.centre);
}

// A client owning the compositing manager's selection while it lives, as a compositor does.
class CompositorSelection {
 public:
  explicit CompositorSelection(Display* d) : d_(d) {
    window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d, XInternAtom(d, "_NET_WM_CM_S0", False), window_, CurrentTime);
    XSync(d, False);
  }
  ~CompositorSelection() {
    XDestroyWindow(d_, window_);
    XSync(d_, False);
  }

 private:
  Display* d_;
  Window window_;
};

TEST(OverlayWithoutCompositor, TheDesktopShowsAroundThePillAndTheShapeFollowsACompositor) {
  ASSERT_TRUE(display_ready(10s));
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  const char* sink = std::getenv("DUNRA_TEST_MIC_SINK");
  ASSERT_TRUE(sink) << "runs inside scripts/test-desktop";
  DisplayPtr display(XOpenDisplay(nullptr), &XCloseDisplay);
  ASSERT_TRUE(display);
  Display* d = display.get();
  ASSERT_EQ(XGetSelectionOwner(d, XInternAtom(d, "_NET_WM_CM_S0", False)), None) << "a compositor runs";
  ASSERT_EQ(run({"xsetroot", "-solid", fmt::format("#{:06x}", kBackground)}, 10s), 0);
  struct Reset {
    ~Reset() { run({"xsetroot", "-solid", "black"}, 10s); }
  } reset;
  rebind_hotkey("");  // the program's own hotkey grab, not this process's
  // Windows that earlier tests of this process left shown would fill the screen, over the
  // background.
  GList* left_shown = gtk_window_list_toplevels();
  for (GList* w = left_shown; w; w = w->next) gtk_widget_hide(GTK_WIDGET(w->data));
  g_list_free(left_shown);
  gdk_display_sync(gdk_display_get_default());

  FakeHttpServer service;
  service.on("/api/dunra/transcribe", FakeHttpReply::json(200, nlohmann::json{{"text", "překryvné okno"}}.dump()));
  DictatingProgram dunra(service_upload_config(service.base_url()));
  ASSERT_TRUE(dunra.token_stored());
  // No window of ours: the window manager would fill the screen with it, over the background.
  ASSERT_TRUE(dunra.start()) << dunra.logs();

  ASSERT_EQ(run({"xdotool", "keydown", "F8"}, 5s), 0);
  struct LetGo {
    ~LetGo() { run({"xdotool", "keyup", "F8"}, 5s); }
  } let_go;
  ASSERT_TRUE(capture_running(10s)) << dunra.logs();
  std::optional<Placed> overlay;
  ASSERT_TRUE(spin_until([&] { return bool(overlay = shown_window(d, dunra.pid(), "Dunra")); }, 10s)) << dunra.logs();
  EXPECT_EQ(overlay->width, 360);
  EXPECT_EQ(overlay->height, 108);

  Screen seen;
  auto background_around_the_pill = [&] {
    seen = screen_at(d, *overlay);
    return corners_show_background(seen) && seen.centre != kBackground;
  };
  EXPECT_TRUE(spin_until(background_around_the_pill, 10s)) << describe(seen);

  {
    CompositorSelection compositor(d);
    EXPECT_TRUE(spin_until(
        [&] {
          seen = screen_at(d, *overlay);
          return !corners_show_background(seen);
        },
        10s))
        << "with a compositor the window is not shaped: " << describe(seen);
  }
  EXPECT_TRUE(spin_until(background_around_the_pill, 10s)) << "after the compositor: " << describe(seen);
}

}  // namespace
}  // namespace dunra::desktop_test
