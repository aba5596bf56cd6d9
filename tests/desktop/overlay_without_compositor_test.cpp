// The real program's overlay on a desktop without a compositing manager (the test desktop's
// matchbox composites nothing): during a recording the screen shows the desktop's background at
// the overlay window's corners, not a black box around the pill; a compositor that starts (a
// client taking _NET_WM_CM_S0) takes the shape away and one that stops brings it back. With a
// real compositor and without one, at the smallest and the largest size of the dock, nothing the
// page draws is cut by the window's edge, and the screen is kept as a PNG to be looked at.
#include <cairo.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <array>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "capture/hotkey_binding.h"
#include "desktop/dictation_desktop_support.h"
#include "desktop/page_check.h"
#include "fakes/fake_http_server.h"

// Last: Xlib's macros (None, Bool, Status) clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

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

// The program recording with its overlay shown over a plain background, no window of this
// process in the way; the key is let go and the background reset at the end.
class OverlayOnThePlainDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display_ready(10s));
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    ASSERT_TRUE(std::getenv("DUNRA_TEST_MIC_SINK")) << "runs inside scripts/test-desktop";
    ASSERT_TRUE(display);
    d = display.get();
    ASSERT_EQ(XGetSelectionOwner(d, XInternAtom(d, "_NET_WM_CM_S0", False)), None) << "a compositor runs";
    ASSERT_EQ(run({"xsetroot", "-solid", fmt::format("#{:06x}", kBackground)}, 10s), 0);
    rebind_hotkey("");  // the program's own hotkey grab, not this process's
    // Windows that earlier tests of this process left shown would fill the screen, over the
    // background.
    GList* left_shown = gtk_window_list_toplevels();
    for (GList* w = left_shown; w; w = w->next) gtk_widget_hide(GTK_WIDGET(w->data));
    g_list_free(left_shown);
    gdk_display_sync(gdk_display_get_default());
    service.on("/api/dunra/transcribe", FakeHttpReply::json(200, nlohmann::json{{"text", "překryvné okno"}}.dump()));
  }
  void TearDown() override {
    if (key_down) run({"xdotool", "keyup", "F8"}, 5s);
    run({"xsetroot", "-solid", "black"}, 10s);
  }

  void record_with_overlay(Config config) {
    dunra = std::make_unique<DictatingProgram>(std::move(config));
    ASSERT_TRUE(dunra->token_stored());
    // No window of ours: the window manager would fill the screen with it, over the background.
    ASSERT_TRUE(dunra->start()) << dunra->logs();
    ASSERT_EQ(run({"xdotool", "keydown", "F8"}, 5s), 0);
    key_down = true;
    ASSERT_TRUE(capture_running(10s)) << dunra->logs();
    ASSERT_TRUE(spin_until([&] { return bool(overlay = shown_window(d, dunra->pid(), "Dunra")); }, 10s))
        << dunra->logs();
    EXPECT_EQ(overlay->width, 360);
    EXPECT_EQ(overlay->height, 108);
  }

  bool background_around_the_pill() {
    seen = screen_at(d, *overlay);
    return corners_show_background(seen) && seen.centre != kBackground;
  }

  DisplayPtr display{XOpenDisplay(nullptr), &XCloseDisplay};
  Display* d = nullptr;
  FakeHttpServer service;
  std::unique_ptr<DictatingProgram> dunra;
  bool key_down = false;
  std::optional<Placed> overlay;
  Screen seen;
};

using OverlayWithoutCompositor = OverlayOnThePlainDesktop;

TEST_F(OverlayWithoutCompositor, TheDesktopShowsAroundThePillAndTheShapeFollowsACompositor) {
  ASSERT_NO_FATAL_FAILURE(record_with_overlay(service_upload_config(service.base_url())));
  EXPECT_TRUE(spin_until([&] { return background_around_the_pill(); }, 10s)) << describe(seen);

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
  EXPECT_TRUE(spin_until([&] { return background_around_the_pill(); }, 10s)) << "after the compositor: " << describe(seen);
}

// The screen over the window and a margin around it, as a PNG; false when it cannot be read.
bool save_screen(Display* d, const Placed& w, const std::filesystem::path& png) {
  constexpr int kMargin = 12;
  XImage* image = XGetImage(d, DefaultRootWindow(d), w.x - kMargin, w.y - kMargin, unsigned(w.width + 2 * kMargin),
                            unsigned(w.height + 2 * kMargin), AllPlanes, ZPixmap);
  if (!image) return false;
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, image->width, image->height);
  auto* data = cairo_image_surface_get_data(out);
  const int stride = cairo_image_surface_get_stride(out);
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      *reinterpret_cast<std::uint32_t*>(data + y * stride + x * 4) = std::uint32_t(XGetPixel(image, x, y) & 0xffffff);
    }
  }
  cairo_surface_mark_dirty(out);
  const bool written = cairo_surface_write_to_png(out, png.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(out);
  XDestroyImage(image);
  return written;
}

// The pixels of the window's bottom rows that are not the background beside the window (within a
// step of rounding; a compositor paints a background of its own): a shadow or a piece that the
// window's edge cuts.
int cut_at_the_bottom(Display* d, const Placed& w) {
  constexpr int kRows = 2, kBeside = 4;
  XImage* image = XGetImage(d, DefaultRootWindow(d), w.x - kBeside, w.y + w.height - kRows, unsigned(w.width + kBeside),
                            kRows, AllPlanes, ZPixmap);
  if (!image) return -1;
  const unsigned long background = XGetPixel(image, 0, kRows - 1);
  int cut = 0;
  for (int y = 0; y < kRows; ++y) {
    for (int x = kBeside; x < image->width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      for (int shift : {0, 8, 16}) {
        if (std::abs(int((pixel >> shift) & 0xff) - int((background >> shift) & 0xff)) > 2) {
          ++cut;
          break;
        }
      }
    }
  }
  XDestroyImage(image);
  return cut;
}

class OverlayOnScreen : public OverlayOnThePlainDesktop, public ::testing::WithParamInterface<double> {};

TEST_P(OverlayOnScreen, NothingIsCutByTheWindowsEdgeWithOrWithoutACompositor) {
  Config config = service_upload_config(service.base_url());
  config.overlay_scale = GetParam();
  ASSERT_NO_FATAL_FAILURE(record_with_overlay(config));
  const std::string zoom = fmt::format("{:.1f}", GetParam());
  ASSERT_TRUE(spin_until([&] { return background_around_the_pill(); }, 10s)) << describe(seen);
  spin_until([] { return false; }, 1500ms);  // the page settles and the shape follows it
  EXPECT_TRUE(save_screen(d, *overlay, snapshot_dir() / ("overlay-without-compositor-" + zoom + ".png")));
  EXPECT_EQ(cut_at_the_bottom(d, *overlay), 0) << "without a compositor";

  Child compositor({"xcompmgr"}, {});
  ASSERT_TRUE(spin_until([&] { return XGetSelectionOwner(d, XInternAtom(d, "_NET_WM_CM_S0", False)) != None; }, 10s));
  spin_until([] { return false; }, 1500ms);
  EXPECT_TRUE(save_screen(d, *overlay, snapshot_dir() / ("overlay-with-compositor-" + zoom + ".png")));
  EXPECT_EQ(cut_at_the_bottom(d, *overlay), 0) << "with a compositor";
}

INSTANTIATE_TEST_SUITE_P(DockSizes, OverlayOnScreen, ::testing::Values(1.0, 1.4), [](const auto& info) {
  return info.param == 1.0 ? std::string("normal") : std::string("largest");
});

}  // namespace
}  // namespace dunra::desktop_test
