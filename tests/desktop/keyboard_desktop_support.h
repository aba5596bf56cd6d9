#pragma once
// For the desktop keyboard tests: a steady clock, a Shell whose main thread is the GTK main
// loop on the test's thread, and the one X11 key listener of the test process.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "capture/key_listener.h"
#include "core/data_dir.h"
#include "core/process_cells.h"
#include "test_env.h"
#include "fakes/fake_shell.h"
#include "platform/linux/x11/x11_keyboard_source.h"

namespace dunra {

class SteadyClock : public Clock {
 public:
  TimePoint now() override { return std::chrono::steady_clock::now(); }
  void sleep_for(Duration d) override { std::this_thread::sleep_for(d); }
  std::int64_t unix_seconds() override {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  }
};

inline SteadyClock& steady_clock() {
  static SteadyClock clock;
  return clock;
}

// Runs posted work in the GTK main loop of the thread that made it.
class GtkMainShell : public FakeShell {
 public:
  bool post_main(std::function<void()> fn) override {
    if (on_main_thread()) {
      fn();
      return true;
    }
    auto* job = new std::function<void()>(std::move(fn));
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        +[](gpointer data) {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        job, +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    return true;
  }
  bool on_main_thread() const override { return std::this_thread::get_id() == main_; }

 private:
  std::thread::id main_ = std::this_thread::get_id();
};

/// Iterates the GTK main loop until `done` holds or `limit` has passed; whether it held.
template <class Done>
bool spin_main_loop_until(Done done, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

/// The hotkey events of the process's X11 listener, started on first use; fails the test when
/// it does not report listening within 5 s. The listener hears the whole display, so the F8
/// presses of earlier tests driving their own program are still queued: they are dropped here.
inline Receiver<bool>& listened_hotkeys() {
  static Receiver<bool> rx = [] {
    auto [tx, rx] = make_channel<bool>();
    hotkey_tx_cell().set(std::move(tx));
    static X11KeyboardSource source;
    std::thread([] { event_tap_thread(std::stop_token(), source, steady_clock()); }).detach();
    return std::move(rx);
  }();
  auto log_says_running = [] {
    return read_log_text().find("mac: event tap běží (hotkey aktivní)") != std::string::npos;
  };
  EXPECT_TRUE(spin_main_loop_until(log_says_running, std::chrono::seconds(5)));
  while (rx.try_recv().first == RecvStatus::Value) {
  }
  return rx;
}

/// The next hotkey event within 5 s, or nullopt.
inline std::optional<bool> next_hotkey(Receiver<bool>& rx) {
  return rx.recv_timeout(std::chrono::seconds(5)).second;
}

inline void xdotool(const std::string& args) {
  ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args;
}

}  // namespace dunra
