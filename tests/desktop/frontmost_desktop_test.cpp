#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "capture/frontmost.h"
#include "core/app.h"
#include "platform/linux/x11/x11_frontmost.h"

// Last: Xlib's macros (None, Bool, Status) clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace dunra {
namespace {

// A plain X window with its own class, mapped so the window manager gives it the focus.
class TestWindow {
 public:
  TestWindow(const char* instance, const char* klass) : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 300, 200, 0, 0, 0);
    XClassHint hint{const_cast<char*>(instance), const_cast<char*>(klass)};
    XSetClassHint(display_, window_, &hint);
    XMapRaised(display_, window_);
    XFlush(display_);
  }
  ~TestWindow() {
    if (!display_) return;
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }

 private:
  Display* display_;
  Window window_ = 0;
};

TEST(FrontmostDesktop, NamesTheFocusedWindowsApplication) {
  TestWindow window("dunra-probe", "DunraProbe");
  ASSERT_TRUE(window.ok());
  X11Frontmost source;
  App app;
  app.frontmost = &source;
  nlohmann::ordered_json info;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  do {
    info = active_window_info(app);
    if (info["app"] == "dunraprobe") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < deadline);
  EXPECT_EQ(info["app"], "dunraprobe");
  EXPECT_EQ(info["title"], "DunraProbe");
  EXPECT_EQ(info["context"], "other");
}

}  // namespace
}  // namespace dunra
