#include "capture/overlay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <limits>

#include "core/app.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_shell.h"
#include "pipeline/pipeline_test_env.h"

namespace dunra {
namespace {

TEST(OverlayStyle, ClampsAndReplacesNonFinite) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double scale, opacity, want_scale, want_opacity;
  } cases[] = {
      {3, 0.1, 1.4, 0.45}, {0.2, 2, 0.6, 1.0}, {1.1, 0.7, 1.1, 0.7}, {nan, -inf, 1.0, 1.0}, {inf, nan, 1.0, 1.0},
  };
  for (const auto& c : cases) {
    auto style = clamp_overlay_style(c.scale, c.opacity);
    EXPECT_DOUBLE_EQ(style.scale, c.want_scale);
    EXPECT_DOUBLE_EQ(style.opacity, c.want_opacity);
  }
  EXPECT_EQ(overlay_style_payload({1.4, 0.45}).dump(), R"({"overlay_opacity":0.45,"overlay_scale":1.4})");
}

struct PlaceCase {
  MonitorInfo monitor;
  int x, y;
};

TEST(PlaceOverlay, CentredAboveTheBottomOfThePrimaryMonitor) {
  PlaceCase cases[] = {
      {{0, 0, 1920, 1080, 1.0}, 780, 926},
      {{0, 0, 2880, 1800, 2.0}, 1080, 1492},
      {{0, 0, 1367, 768, 1.0}, 503, 614},        // an odd difference halves toward zero
      {{1920, 0, 1920, 1080, 1.0}, 2700, 926},   // the primary monitor may sit right of another
  };
  for (const auto& c : cases) {
    FakeShell shell;
    shell.monitor = c.monitor;
    App app;
    app.shell = &shell;
    place_overlay(app);
    auto w = shell.window("overlay");
    EXPECT_EQ(w.x, c.x);
    EXPECT_EQ(w.y, c.y);
    EXPECT_EQ(w.width, 360);
    EXPECT_EQ(w.height, 108);
    EXPECT_EQ(w.panel_calls, 1);  // the panel settings are queued in every case
  }
}

TEST(PlaceOverlay, NoMonitorStillQueuesThePanel) {
  FakeShell shell;
  shell.monitor.reset();
  App app;
  app.shell = &shell;
  place_overlay(app);
  EXPECT_EQ(shell.window("overlay").width, 0);
  EXPECT_EQ(shell.window("overlay").panel_calls, 1);
}

// The window's position read back is written as the line's other positions are, or the reason.
TEST(PlaceOverlay, LogsThePositionReadBackInTheLinesOwnNotation) {
  struct UnreadableShell : FakeShell {
    Result<WindowPosition> window_outer_position(std::string_view) override { return fail("no frame yet"); }
  };
  PrivateDataDir data;
  FakeShell readable;
  UnreadableShell unreadable;
  for (Shell* shell : {static_cast<Shell*>(&readable), static_cast<Shell*>(&unreadable)}) {
    App app;
    app.shell = shell;
    place_overlay(app);
  }
  std::vector<std::string> placements;
  for (const auto& line : data.log_lines()) {
    if (line.starts_with("[overlay]")) placements.push_back(line);
  }
  EXPECT_EQ(placements, (std::vector<std::string>{
                                  "[overlay] mon=(0,0) size=(1920x1080) scale=1.00 win_scale=1.00 computed=(780,926) "
                                  "outer_after=(780,926)",
                                  "[overlay] mon=(0,0) size=(1920x1080) scale=1.00 win_scale=1.00 computed=(780,926) "
                                  "outer_after=error: no frame yet",
                              }));
}

// A main thread that the test turns by hand: posted work waits in a queue until it is served.
class QueuedMainShell : public FakeShell {
 public:
  bool post_main(std::function<void()> fn) override {
    std::lock_guard lock(queue_mutex_);
    queue_.push_back(std::move(fn));
    return true;
  }
  bool on_main_thread() const override { return serving_; }
  bool has_window(std::string_view label) override {
    if (!serving_) ++looked_up_off_main;
    return FakeShell::has_window(label);
  }
  void serve() {
    std::vector<std::function<void()>> jobs;
    {
      std::lock_guard lock(queue_mutex_);
      jobs.swap(queue_);
    }
    serving_ = true;
    for (auto& job : jobs) job();
    serving_ = false;
  }
  std::atomic<int> looked_up_off_main{0};

 private:
  std::mutex queue_mutex_;
  std::vector<std::function<void()>> queue_;
  std::atomic<bool> serving_{false};
};

TEST(RetryOverlayPanel, LooksTheOverlayUpOnTheMainThreadOnly) {
  OVERLAY_PANEL_READY = false;
  QueuedMainShell shell;
  FakeClock clock;
  App app;
  app.shell = &shell;
  app.clock = &clock;
  std::thread retry([&] { retry_overlay_panel(app); });
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!OVERLAY_PANEL_READY && std::chrono::steady_clock::now() < limit) shell.serve();
  retry.join();
  EXPECT_TRUE(OVERLAY_PANEL_READY);
  EXPECT_EQ(shell.looked_up_off_main, 0);
  EXPECT_GE(shell.window("overlay").panel_calls, 1);
}

}  // namespace
}  // namespace dunra
