#pragma once
// What the Wayland sessions of the test desktop (scripts/test-desktop --sway, --kwin, --mutter)
// share: helper programs' output, the session's one test keyboard, the Wayland clipboard, and
// windows that record what reaches them: foot, xfce4-terminal (native) and xterm (XWayland)
// running a raw-tty reader, and a GTK window, native or through XWayland.
#include <fcntl.h>
#include <gio/gio.h>
#include <linux/input-event-codes.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/dictation_desktop_support.h"
#include "desktop/program_under_test.h"
#include "desktop/terminal_reader.h"
#include "test_env.h"

namespace dunra::desktop_test {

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

/// Whether `name` has an owner on the session bus.
inline bool session_bus_has(const char* name) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  gboolean owned = false;
  if (reply) g_variant_get(reply, "(b)", &owned);
  if (reply) g_variant_unref(reply);
  g_object_unref(bus);
  return owned;
}

/// The text of the Wayland clipboard (wl-paste); empty when it holds none.
inline std::string wayland_clipboard() { return output_of({"wl-paste", "--no-newline"}, 5s).value_or(""); }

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

// foot 1.13 dies of a division by zero on KWin's virtual output (it has no physical size): there
// the native terminal is xfce4-terminal, a GTK one.
enum class WindowKind { Foot, XfceTerminal, NativeGtk, XWaylandGtk, XWaylandXterm };

/// A window of one of the kinds, with the application id `id` (Wayland app_id, X11 instance), that
/// records what it receives in a folder of its own.
class RecordingWindow {
 public:
  RecordingWindow(WindowKind kind, std::string id) : kind_(kind), id_(std::move(id)) {
    std::string reader = tty_reader(dir_.path(), true);
    std::map<std::string, std::string> env{{"LC_ALL", "C.UTF-8"}};
    std::vector<std::string> argv;
    switch (kind_) {
      case WindowKind::Foot:
        argv = {"foot", "--app-id=" + id_, "sh", "-c", reader};
        break;
      case WindowKind::XfceTerminal:
        env["GDK_BACKEND"] = "wayland";
        argv = {"xfce4-terminal", "--disable-server", "-x", "sh", "-c", reader};
        break;
      case WindowKind::NativeGtk:
      case WindowKind::XWaylandGtk:
        env["GDK_BACKEND"] = kind_ == WindowKind::NativeGtk ? "wayland" : "x11";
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

  /// Whether it runs and reads (its window shown, its reader started).
  bool started() const { return std::filesystem::exists(dir_.path() / "ready"); }
  /// The same, waited for up to `timeout`.
  bool started_within(std::chrono::milliseconds timeout = 20s) const {
    return spin_until([&] { return started(); }, timeout);
  }

  /// Everything it received as text: the terminal reader's bytes, or the GTK entry's text.
  std::string text() const { return gtk() ? read_text(dir_.path() / "text") : received(dir_.path()); }
  /// The GTK window's key presses, one name a line.
  std::filesystem::path keys() const { return dir_.path() / "keys"; }
  /// The GTK window's changes of focus since it started, "in\n" for the first.
  std::string focus_changes() const { return read_text(dir_.path() / "focus"); }

  /// Whether the key F8 reached it: its escape sequence in a terminal, its key press in GTK.
  bool got_f8() const {
    if (gtk()) return read_text(keys()).find("F8\n") != std::string::npos;
    return text().find("\x1b[19~") != std::string::npos;
  }

  WindowKind kind() const { return kind_; }
  const std::string& id() const { return id_; }

 private:
  bool gtk() const { return kind_ == WindowKind::NativeGtk || kind_ == WindowKind::XWaylandGtk; }

  WindowKind kind_;
  std::string id_;
  TempDir dir_;
  std::unique_ptr<Child> child_;  // last: ended before its folder goes
};

}  // namespace dunra::desktop_test
