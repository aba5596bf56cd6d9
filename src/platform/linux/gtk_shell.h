#pragma once
// The GTK 3 + WebKitGTK 4.1 shell: one hidden window with one web view per window spec, the views
// in one web process but for those that ask for their own, pages from the asset server on our own
// scheme (at start-up or at the window's first show, and again when their web process ends), the
// page bridge (events that come while a page loads wait for its load to finish), the tray.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "platform/linux/page_bridge.h"
#include "platform/platform.h"

namespace dunra {

class SniTray;

/// What a window that must never take the focus (the overlay) is made as: an X11 window with
/// the hints an X11 window manager honours; a layer surface of the Wayland compositor (layer
/// overlay, no keyboard), which has no global position but margins on one output; or an X11
/// override-redirect window, which XWayland never focuses. None where a Wayland compositor offers
/// neither a layer shell nor XWayland: the window is made as the override-redirect kind, which
/// GTK maps on Wayland as a window that takes the focus.
enum class UnfocusedWindowKind { kHintedWindow, kLayerSurface, kOverrideRedirect, kNone };

/// The top left corner, in the desktop's logical layout, of the output the focused window is on;
/// none when the desktop does not tell.
using FrontOutputCorner = std::function<std::optional<std::pair<int, int>>()>;

class GtkShell final : public Shell {
 public:
  /// Call after gtk_init_check succeeded, on the main thread.
  /// `own_keys`, when set, hears the keys pressed (true) and released in the shell's windows, by
  /// their hardware keycode. `front_output`, when set and when it knows, names the monitor that
  /// primary_monitor gives: the one of the focused window, where the overlay belongs.
  explicit GtkShell(ShellConfig config, UnfocusedWindowKind unfocused = UnfocusedWindowKind::kHintedWindow,
                    std::function<void(unsigned keycode, bool down)> own_keys = {}, FrontOutputCorner front_output = {});
  ~GtkShell() override;

  bool post_main(std::function<void()> fn) override;
  bool serve_main_until(const std::function<bool()>& done, std::chrono::milliseconds limit) override;
  bool on_main_thread() const override;
  bool emit(std::string_view event, const nlohmann::ordered_json& payload) override;

  bool has_window(std::string_view label) override;
  void show_window_now(std::string_view label) override;
  void activate_app() override;
  void hide_window(std::string_view label) override;
  std::optional<bool> is_window_visible(std::string_view label) override;

  Result<MonitorInfo> primary_monitor(std::string_view label) override;
  void set_window_logical_size(std::string_view label, double width, double height) override;
  void set_window_physical_position(std::string_view label, int x, int y) override;
  double window_scale_factor(std::string_view label) override;
  Result<WindowPosition> window_outer_position(std::string_view label) override;
  PanelConversion make_floating_panel(std::string_view label) override;
  void order_front(std::string_view label) override;
  bool overlay_takes_focus() const override { return unfocused_ == UnfocusedWindowKind::kNone; }

  Result<void> build_tray(const TraySpec& spec, std::function<void(std::string_view id)> on_menu,
                          std::function<void(const TrayEvent&)> on_event) override;
  Result<std::filesystem::path> resource_dir() override;
  /// The resource folder of the program at `executable`: the folder that holds it when its legal
  /// texts are there (<prefix>/lib/dunra of an installation), else the source tree it was built
  /// from.
  static Result<std::filesystem::path> resource_dir_of(const std::filesystem::path& executable);
  void request_exit(int code) override;
  Result<int> run(std::function<Result<void>()> setup) override;

  /// Creates the windows and loads their pages but those loaded at their first show (run does
  /// this first). For tests that drive the loop themselves.
  void create_windows();
  /// The web view of a window, for tests; nullptr when there is none.
  WebKitWebView* web_view(std::string_view label);

 private:
  struct Window {
    WindowSpec spec;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    bool panel = false;
    // Not asked for yet (a page loaded at its window's first show), loading, or loaded: its
    // listeners are in place.
    enum class Page { kNotAsked, kLoading, kLoaded } page = Page::kNotAsked;
    std::deque<std::pair<std::string, std::string>> held_events;  // came while it loaded: name, payload text
  };

  Window* find(std::string_view label);
  void create_context();
  void create_window(Window& w, WebKitWebView* related);
  static void load_page(Window& w);
  static void page_finished_loading(Window& w);

  void deliver_pending_events();

  bool is_layer(const Window& w) const { return !w.spec.focus && unfocused_ == UnfocusedWindowKind::kLayerSurface; }

  ShellConfig config_;
  UnfocusedWindowKind unfocused_;
  std::function<void(unsigned keycode, bool down)> own_keys_;
  FrontOutputCorner front_output_;
  std::mutex events_mutex_;
  std::deque<std::pair<std::string, std::string>> pending_events_;  // name, payload text
  PageBridge bridge_;
  WebKitWebContext* context_ = nullptr;
  std::vector<std::unique_ptr<Window>> windows_;
  std::thread::id main_thread_;
  std::atomic<bool> loop_alive_{true};
  int exit_code_ = 0;
  std::string last_shown_;
  std::unique_ptr<SniTray> tray_;
};

}  // namespace dunra
