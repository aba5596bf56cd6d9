#pragma once
// The sway session of the test desktop (scripts/test-desktop --sway): its compositor asked over
// swaymsg, and the recording windows of the Wayland sessions focused through it.
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "desktop/wayland_desktop_support.h"

namespace dunra::desktop_test {

/// Whether the tests run in the test desktop's sway session.
inline bool in_sway_session() { return std::getenv("SWAYSOCK") && std::getenv("WAYLAND_DISPLAY"); }

/// The compositor's JSON answer to `swaymsg ARGS`; null when it gave none.
inline nlohmann::json swaymsg(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"swaymsg", "--raw"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto out = output_of(argv, 10s);
  return out ? nlohmann::json::parse(*out, nullptr, false) : nlohmann::json();
}

/// A window of sway's tree: a native one has an app_id, an XWayland one its WM_CLASS.
struct SwayWindow {
  std::string app_id;
  std::string x_instance;
  bool focused = false;
};

inline std::vector<SwayWindow> sway_windows() {
  std::vector<SwayWindow> windows;
  std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& node) {
    if (!node.is_object()) return;
    if (node.contains("pid") && node["pid"].is_number()) {
      SwayWindow w;
      if (node.contains("app_id") && node["app_id"].is_string()) w.app_id = node["app_id"];
      if (node.contains("window_properties")) w.x_instance = node["window_properties"].value("instance", "");
      w.focused = node.value("focused", false);
      windows.push_back(w);
    }
    for (const char* children : {"nodes", "floating_nodes"}) {
      if (node.contains(children)) {
        for (const auto& child : node[children]) walk(child);
      }
    }
  };
  walk(swaymsg({"-t", "get_tree"}));
  return windows;
}

/// A window of the sway session that records what reaches it; focused as a user's click would.
class SwayTarget : public RecordingWindow {
 public:
  using RecordingWindow::RecordingWindow;

  /// Whether it runs, reads, and is in sway's tree within `timeout`.
  bool ready(std::chrono::milliseconds timeout = 20s) {
    return spin_until([&] { return started() && window().has_value(); }, timeout);
  }

  /// Gives it the keyboard focus as a user's click would; true once sway says it has it.
  bool focus() {
    std::string criteria = x11() ? "[instance=\"" + id() + "\"]" : "[app_id=\"" + id() + "\"]";
    swaymsg({criteria + " focus"});
    return spin_until([&] { return focused(); }, 5s);
  }

  bool focused() {
    auto w = window();
    return w && w->focused;
  }

 private:
  bool x11() const { return kind() == WindowKind::XWaylandXterm; }

  std::optional<SwayWindow> window() const {
    for (const SwayWindow& w : sway_windows()) {
      if ((x11() ? w.x_instance : w.app_id) == id()) return w;
    }
    return std::nullopt;
  }
};

/// Watches, until it is asked, whether `target` kept the keyboard focus: each check it is given
/// (about every 200 ms of a wait) looks at sway's tree.
class FocusWatch {
 public:
  explicit FocusWatch(SwayTarget& target) : target_(target) {}

  /// Waits `span`, looking at the focus meanwhile.
  void watch_for(std::chrono::milliseconds span) {
    auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
      look();
      spin_until([] { return false; }, 200ms);
    }
  }

  /// Waits until `done` or `timeout`, looking at the focus meanwhile; whether `done` held.
  bool watch_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      look();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      spin_until([] { return false; }, 200ms);
    }
  }

  int looks() const { return looks_; }
  int lost() const { return lost_; }

 private:
  void look() {
    ++looks_;
    if (!target_.focused()) ++lost_;
  }

  SwayTarget& target_;
  int looks_ = 0;
  int lost_ = 0;
};

}  // namespace dunra::desktop_test
