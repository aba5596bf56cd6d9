#pragma once
// An in-process Shell: four windows that only remember their state, events recorded in order,
// work posted to the "main thread" run at once on the caller's thread.
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/shell.h"

namespace dunra {

class FakeShell : public Shell {
 public:
  struct Window {
    bool visible = false;
    double width = 0, height = 0;
    int x = 0, y = 0;
    int panel_calls = 0;
    int raised = 0;
  };
  struct Event {
    std::string name;
    nlohmann::ordered_json payload;
    bool overlay_visible = false;  // as the event went out
  };

  FakeShell() {
    for (const char* label : {"menu", "settings", "onboarding", "overlay"}) windows_[label] = {};
  }

  bool post_main(std::function<void()> fn) override {
    if (!loop_alive) return false;
    {
      std::lock_guard lock(busy_mutex_);
      if (main_busy_) {
        held_main_.push_back(std::move(fn));
        return true;
      }
    }
    fn();
    return true;
  }
  bool on_main_thread() const override {
    std::lock_guard lock(busy_mutex_);
    return !main_busy_;
  }
  /// A main loop busy with other work: posted work waits, and no caller is on the main thread,
  /// until `free_main` runs what waited.
  void busy_main() {
    std::lock_guard lock(busy_mutex_);
    main_busy_ = true;
  }
  void free_main() {
    std::vector<std::function<void()>> held;
    {
      std::lock_guard lock(busy_mutex_);
      main_busy_ = false;
      held.swap(held_main_);
    }
    for (auto& fn : held) fn();
  }
  bool emit(std::string_view event, const nlohmann::ordered_json& payload) override {
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(event), payload, windows_["overlay"].visible});
    log_.push_back("emit " + std::string(event));
    return emit_works;
  }

  bool has_window(std::string_view label) override { return find(label) != nullptr; }
  void show_window_now(std::string_view label) override {
    std::lock_guard lock(mutex_);
    if (auto* w = find(label)) w->visible = true;
    log_.push_back("show " + std::string(label));
  }
  void activate_app() override {
    std::lock_guard lock(mutex_);
    log_.push_back("activate");
  }
  void hide_window(std::string_view label) override {
    std::lock_guard lock(mutex_);
    if (auto* w = find(label)) w->visible = false;
    log_.push_back("hide " + std::string(label));
  }
  std::optional<bool> is_window_visible(std::string_view label) override {
    std::lock_guard lock(mutex_);
    auto* w = find(label);
    if (!w || !visibility_readable) return std::nullopt;
    return w->visible;
  }
  Result<MonitorInfo> primary_monitor(std::string_view) override {
    if (!monitor) return fail("no monitor");
    return *monitor;
  }
  void set_window_logical_size(std::string_view label, double width, double height) override {
    std::lock_guard lock(mutex_);
    if (auto* w = find(label)) w->width = width, w->height = height;
    log_.push_back("size " + std::string(label));
  }
  void set_window_physical_position(std::string_view label, int x, int y) override {
    std::lock_guard lock(mutex_);
    if (auto* w = find(label)) w->x = x, w->y = y;
    log_.push_back("position " + std::string(label));
  }
  double window_scale_factor(std::string_view) override { return monitor ? monitor->scale : 0; }
  Result<WindowPosition> window_outer_position(std::string_view label) override {
    std::lock_guard lock(mutex_);
    auto* w = find(label);
    if (!w) return fail("no window");
    return WindowPosition{w->x, w->y};
  }
  PanelConversion make_floating_panel(std::string_view label) override {
    std::lock_guard lock(mutex_);
    auto* w = find(label);
    if (!w) return PanelConversion::NoNativeWindow;
    return ++w->panel_calls == 1 ? panel_first : PanelConversion::AlreadyPanel;
  }
  void order_front(std::string_view label) override {
    std::lock_guard lock(mutex_);
    if (auto* w = find(label)) ++w->raised;
  }
  Result<std::filesystem::path> resource_dir() override {
    if (resources.empty()) return fail("resource folder not found");
    return resources;
  }
  void request_exit(int code) override { exit_code = code; }

  // Test access.
  std::vector<Event> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::string> event_names() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (const auto& e : events_) names.push_back(e.name);
    return names;
  }
  std::vector<std::string> log() {
    std::lock_guard lock(mutex_);
    return log_;
  }
  Window window(const std::string& label) {
    std::lock_guard lock(mutex_);
    return windows_.at(label);
  }
  void set_visible(const std::string& label, bool visible) {
    std::lock_guard lock(mutex_);
    windows_.at(label).visible = visible;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
    log_.clear();
  }

  // Behaviour knobs.
  bool loop_alive = true;
  bool emit_works = true;
  bool visibility_readable = true;
  std::optional<MonitorInfo> monitor = MonitorInfo{0, 0, 1920, 1080, 1.0};
  PanelConversion panel_first = PanelConversion::Converted;
  std::filesystem::path resources;
  std::optional<int> exit_code;

 private:
  Window* find(std::string_view label) {
    auto it = windows_.find(std::string(label));
    return it == windows_.end() ? nullptr : &it->second;
  }
  std::mutex mutex_;
  mutable std::mutex busy_mutex_;
  bool main_busy_ = false;
  std::vector<std::function<void()>> held_main_;
  std::map<std::string, Window> windows_;
  std::vector<Event> events_;
  std::vector<std::string> log_;
};

}  // namespace dunra
