#pragma once
// The application shell: the four web-view windows by label, events to their pages, and the
// main thread. post_main and emit may be called from any thread; every other method only on the
// main thread (use post_main to get there). Window methods ignore a label no window has.
#include <chrono>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "platform/tray.h"
#include "support/result.h"

namespace dunra {

struct MonitorInfo {
  int x = 0;  // physical pixels, desktop coordinates, y growing downward
  int y = 0;
  int width = 0;
  int height = 0;
  double scale = 1.0;
};

struct WindowPosition {
  int x = 0;
  int y = 0;
};

// What turning a window into a non-activating floating panel found.
enum class PanelConversion { AlreadyPanel, Deferred, Converted, NoNativeWindow };

class Shell {
 public:
  virtual ~Shell() = default;

  /// Runs `fn` on the main thread, in posting order; queued also when called on the main thread,
  /// so that it never overtakes work other threads posted before. False when the event loop is
  /// gone (fn is dropped).
  virtual bool post_main(std::function<void()> fn) = 0;
  /// Main thread only: serves the event loop (posted work, windows, pages, other programs'
  /// clipboard requests) until `done` holds or `limit` has passed; whether `done` held.
  virtual bool serve_main_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    (void)limit;
    return done();
  }
  /// True on the thread that runs the event loop.
  virtual bool on_main_thread() const = 0;
  /// Sends `event` with `payload` to the pages of every window, in call order. False when it
  /// could not be delivered.
  virtual bool emit(std::string_view event, const nlohmann::ordered_json& payload) = 0;

  virtual bool has_window(std::string_view label) = 0;
  /// Un-minimises, shows and focuses the window, in this order, ignoring each step's failure.
  virtual void show_window_now(std::string_view label) = 0;
  /// Brings the program in front of other applications.
  virtual void activate_app() = 0;
  virtual void hide_window(std::string_view label) = 0;
  /// Whether the window is shown; nullopt when that cannot be read.
  virtual std::optional<bool> is_window_visible(std::string_view label) = 0;

  /// The primary monitor as the window's screen reports it; where the desktop tells which output
  /// the focused window is on (wlroots compositors), that output.
  virtual Result<MonitorInfo> primary_monitor(std::string_view label) = 0;
  virtual void set_window_logical_size(std::string_view label, double width, double height) = 0;
  virtual void set_window_physical_position(std::string_view label, int x, int y) = 0;
  /// The window's scale factor; 0 when it cannot be read.
  virtual double window_scale_factor(std::string_view label) = 0;
  virtual Result<WindowPosition> window_outer_position(std::string_view label) = 0;
  /// Makes the window a floating panel that never takes the focus and stays above full-screen
  /// windows on every desktop; applied again on every call.
  virtual PanelConversion make_floating_panel(std::string_view label) = 0;
  /// Raises a shown window above others without activating it.
  virtual void order_front(std::string_view label) = 0;
  /// Whether this desktop gives no way to show a window that never takes the focus: the overlay
  /// then takes it when it shows.
  virtual bool overlay_takes_focus() const { return false; }

  /// Builds the tray icon with its menu; it stays for the life of the process. `on_menu` gets the
  /// id of a chosen item, `on_event` every other event of the icon, both on the main thread. An
  /// error only when the icon or menu cannot be made; a missing tray host is not an error.
  virtual Result<void> build_tray(const TraySpec& spec, std::function<void(std::string_view id)> on_menu,
                                  std::function<void(const TrayEvent&)> on_event) {
    (void)spec, (void)on_menu, (void)on_event;
    return fail("no tray here");
  }

  /// The folder of the program's shipped resources (legal texts, icons).
  virtual Result<std::filesystem::path> resource_dir() = 0;
  /// Ends the event loop and the process with `code`.
  virtual void request_exit(int code) = 0;
  /// Creates the windows hidden, runs `setup` once, then serves windows, pages and tray until
  /// request_exit; returns the exit code. A failed `setup` ends the loop with its error.
  virtual Result<int> run(std::function<Result<void>()> setup) {
    (void)setup;
    return fail("no event loop here");
  }
};

}  // namespace dunra
