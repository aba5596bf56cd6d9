#pragma once
// The sway session of the test desktop (scripts/test-desktop --sway): its compositor asked over
// swaymsg, the session's one test keyboard, and windows of three kinds that record what reaches
// them: foot (native) and xterm (XWayland) running a raw-tty reader, and a native GTK window.
#include <fcntl.h>
#include <linux/input-event-codes.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "desktop/dictation_desktop_support.h"
#include "desktop/program_under_test.h"
#include "desktop/terminal_reader.h"
#include "test_env.h"

namespace dunra::desktop_test {

/// Whether the tests run in the test desktop's sway session.
inline bool in_sway_session() { return std::getenv("SWAYSOCK") && std::getenv("WAYLAND_DISPLAY"); }

/// What a helper program wrote on its standard output; nullopt when it failed or ran past `timeout`.
inline std::optional<std::string> output_of(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
  TempDir dir;
  std::filesystem::path file = dir.path() / "out";
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return std::nullopt;
  Child child(argv, {}, fd);
  close(fd);
  if (child.wait_exit(timeout) != 0) return std::nullopt;
  return read_text(file);
}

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

/// The session's one keyboard: a virtual keyboard client started on first use that lives as long
/// as the test process (the seat has no other). Keys are evdev codes (linux/input-event-codes.h).
class TestKeyboard {
 public:
  static TestKeyboard& session() {
    static TestKeyboard keyboard;
    return keyboard;
  }

  bool ready() const { return ready_; }

  /// `code` down or up; true once the compositor has it.
  bool key(unsigned code, bool down) { return ready_ && say((down ? "+" : "-") + std::to_string(code)) == "ok"; }

  /// Pressed and let go, with the modifiers `held` down around it.
  bool tap(unsigned code, const std::vector<unsigned>& held = {}) {
    bool ok = true;
    for (unsigned m : held) ok = key(m, true) && ok;
    ok = key(code, true) && key(code, false) && ok;
    for (auto m = held.rbegin(); m != held.rend(); ++m) ok = key(*m, false) && ok;
    return ok;
  }

  /// The key `code` as the hotkey of a dictation.
  HotkeyAction hotkey(unsigned code) {
    return [this, code](bool down) { return key(code, down); };
  }

 private:
  TestKeyboard() {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return;
    if (pipe2(out, O_CLOEXEC) != 0) return;
    child_ = std::make_unique<Child>(std::vector<std::string>{DUNRA_TEST_KEYBOARD}, std::map<std::string, std::string>{},
                                     out[1], false, in[0]);
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
    ready_ = next_line(10s) == "ready";
  }
  ~TestKeyboard() {
    if (to_ >= 0) close(to_);  // the keyboard lets go of its keys and ends
    if (child_) child_->wait_exit(5s);
    if (from_ >= 0) close(from_);
  }

  std::string say(const std::string& line) {
    std::string text = line + "\n";
    if (write(to_, text.data(), text.size()) != ssize_t(text.size())) return "";
    return next_line(5s);
  }

  std::string next_line(std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      auto newline = buffer_.find('\n');
      if (newline != std::string::npos) {
        std::string line = buffer_.substr(0, newline);
        buffer_.erase(0, newline + 1);
        return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      pollfd wait{from_, POLLIN, 0};
      if (left.count() <= 0 || poll(&wait, 1, int(left.count())) <= 0) return "";
      char chunk[256];
      ssize_t n = read(from_, chunk, sizeof(chunk));
      if (n <= 0) return "";
      buffer_.append(chunk, std::size_t(n));
    }
  }

  std::unique_ptr<Child> child_;
  int to_ = -1;
  int from_ = -1;
  std::string buffer_;
  bool ready_ = false;
};

enum class WindowKind { Foot, NativeGtk, XWaylandXterm };

/// A window of the sway session, of one of the three kinds, with the application id `id`, that
/// records what it receives in a folder of its own.
class SwayTarget {
 public:
  SwayTarget(WindowKind kind, std::string id) : kind_(kind), id_(std::move(id)) {
    std::string reader = tty_reader(dir_.path(), true);
    std::map<std::string, std::string> env{{"LC_ALL", "C.UTF-8"}};
    std::vector<std::string> argv;
    switch (kind_) {
      case WindowKind::Foot:
        argv = {"foot", "--app-id=" + id_, "sh", "-c", reader};
        break;
      case WindowKind::NativeGtk:
        env["GDK_BACKEND"] = "wayland";
        argv = {DUNRA_TEXT_WINDOW, id_, dir_.path().string()};
        break;
      case WindowKind::XWaylandXterm:
        argv = {"xterm", "-name", id_, "-fa", "Monospace", "-fs", "10", "-e", "sh", "-c", reader};
        break;
    }
    // Its chatter goes to a file of its own, not into the tests' output.
    int log = open((dir_.path() / "log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    child_ = std::make_unique<Child>(argv, env, log, true);
    if (log >= 0) close(log);
  }

  /// Whether it runs, reads, and is in sway's tree within `timeout`.
  bool ready(std::chrono::milliseconds timeout = 20s) {
    return spin_until([&] { return std::filesystem::exists(dir_.path() / "ready") && window().has_value(); }, timeout);
  }

  /// Gives it the keyboard focus as a user's click would; true once sway says it has it.
  bool focus() {
    std::string criteria = kind_ == WindowKind::XWaylandXterm ? "[instance=\"" + id_ + "\"]" : "[app_id=\"" + id_ + "\"]";
    swaymsg({criteria + " focus"});
    return spin_until([&] { return focused(); }, 5s);
  }

  bool focused() {
    auto w = window();
    return w && w->focused;
  }

  /// Everything it received as text: the terminal reader's bytes, or the GTK entry's text.
  std::string text() const {
    return kind_ == WindowKind::NativeGtk ? read_text(dir_.path() / "text") : received(dir_.path());
  }

  /// Whether the key F8 reached it: its escape sequence in a terminal, its key press in GTK.
  bool got_f8() const {
    if (kind_ == WindowKind::NativeGtk) return read_text(dir_.path() / "keys").find("F8\n") != std::string::npos;
    return text().find("\x1b[19~") != std::string::npos;
  }

  const std::string& id() const { return id_; }

 private:
  std::optional<SwayWindow> window() const {
    for (const SwayWindow& w : sway_windows()) {
      if ((kind_ == WindowKind::XWaylandXterm ? w.x_instance : w.app_id) == id_) return w;
    }
    return std::nullopt;
  }

  WindowKind kind_;
  std::string id_;
  TempDir dir_;
  std::unique_ptr<Child> child_;  // last: ended before its folder goes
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
