#pragma once
// Running the real program in desktop tests and benchmarks: a private D-Bus session, child
// processes that are always ended, the main context spun until a condition holds, and the X
// windows a process owns. Header-only so that the benchmarks can use it too. Main thread.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fakes/quiet_bus_config.h"
#include "test_env.h"

extern char** environ;

namespace dunra::desktop_test {

using namespace std::chrono_literals;

/// Iterates the default main context until `done` holds or `timeout` passes.
inline bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(5ms);
  }
  return true;
}

/// A child process; the destructor ends it (SIGTERM, then SIGKILL) when it still runs.
class Child {
 public:
  /// `output_fd`, when given, receives the child's standard output and, with `and_stderr`, its
  /// standard error too; `input_fd`, when given, is its standard input.
  Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env, int output_fd = -1,
        bool and_stderr = false, int input_fd = -1) {
    std::map<std::string, std::string> merged;
    for (char** e = environ; *e; ++e) {
      std::string entry = *e;
      auto eq = entry.find('=');
      if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [k, v] : env) merged[k] = v;
    std::vector<std::string> env_text;
    for (const auto& [k, v] : merged) env_text.push_back(k + "=" + v);
    std::vector<char*> envp, args;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_copy = argv;
    for (auto& a : argv_copy) args.push_back(a.data());
    args.push_back(nullptr);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(errno));
    if (pid_ == 0) {
      // Ends with the test even when the test itself dies.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (input_fd >= 0) dup2(input_fd, 0);
      if (output_fd >= 0) dup2(output_fd, 1);
      if (output_fd >= 0 && and_stderr) dup2(output_fd, 2);
      execvpe(args[0], args.data(), envp.data());
      _exit(127);
    }
  }
  ~Child() {
    if (status_) return;
    kill(pid_, SIGTERM);
    if (!wait_exit(3s)) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }

  /// The exit status (128 + signal when killed), or nullopt when it still runs after `timeout`.
  /// Spins the main context meanwhile.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout) {
    spin_until([&] {
      int status = 0;
      if (!status_ && waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      return status_.has_value();
    }, timeout);
    return status_;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

/// Runs a helper program to its end (at most `timeout`), spinning the main context meanwhile.
inline std::optional<int> run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
  Child child(argv, {});
  return child.wait_exit(timeout);
}

/// A private session bus and a connection to it.
class PrivateBus {
 public:
  PrivateBus() {
    config_ = std::filesystem::temp_directory_path() / ("dunra-bus-" + std::to_string(getpid()) + "-" +
                                                        std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".conf");
    std::ofstream(config_) << kQuietBusConfig;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    daemon_.emplace(std::vector<std::string>{"dbus-daemon", "--config-file=" + config_.string(), "--nofork",
                                             "--print-address=1"},
                    std::map<std::string, std::string>{}, fds[1]);
    close(fds[1]);
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') address_ += c;
    close(fds[0]);
    GError* error = nullptr;
    connection_ = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!connection_) {
      std::string text = error ? error->message : "no bus";
      if (error) g_error_free(error);
      throw std::runtime_error("private bus: " + text);
    }
  }
  ~PrivateBus() {
    if (connection_) {
      g_dbus_connection_close_sync(connection_, nullptr, nullptr);
      g_object_unref(connection_);
    }
    daemon_.reset();
    std::error_code ec;
    std::filesystem::remove(config_, ec);
  }
  const std::string& address() const { return address_; }
  GDBusConnection* connection() const { return connection_; }

 private:
  std::filesystem::path config_;
  std::optional<Child> daemon_;
  std::string address_;
  GDBusConnection* connection_ = nullptr;
};

/// The environment that keeps the program inside `home`, on the test desktop's session bus.
/// The program's data directory in the private `home` that program_env gives it.
inline std::filesystem::path home_data_dir(const std::filesystem::path& home) {
  return home / ".local" / "share" / "Dunra";
}

inline std::map<std::string, std::string> program_env(const std::filesystem::path& home,
                                                      const std::filesystem::path& runtime_dir) {
  std::map<std::string, std::string> env{{"HOME", home.string()},
                                         {"XDG_CONFIG_HOME", (home / ".config").string()},
                                         {"XDG_CACHE_HOME", (home / ".cache").string()},
                                         {"XDG_DATA_HOME", (home / ".local" / "share").string()},
                                         {"XDG_RUNTIME_DIR", runtime_dir.string()},
                                         {"NO_AT_BRIDGE", "1"}};
  // On a Wayland test desktop the program picks its parts from the session, as on a user's.
  if (!std::getenv("WAYLAND_DISPLAY")) env["GDK_BACKEND"] = "x11";
  return env;
}

/// The same on `bus`.
inline std::map<std::string, std::string> program_env(const std::filesystem::path& home,
                                                      const std::filesystem::path& runtime_dir,
                                                      const PrivateBus& bus) {
  auto env = program_env(home, runtime_dir);
  env["DBUS_SESSION_BUS_ADDRESS"] = bus.address();
  return env;
}

struct XWindow {
  unsigned long id = 0;
  std::string title;
  int width = 0;
  int height = 0;
  bool mapped = false;
};

/// Waits until the X display answers (a fresh Xvfb may still be starting), then keeps one
/// connection open for the life of the process: an X server resets when its last client leaves,
/// and refuses connections meanwhile.
inline bool display_ready(std::chrono::milliseconds timeout) {
  static Display* kept = nullptr;
  return spin_until([] {
    if (!kept) kept = XOpenDisplay(nullptr);
    return kept != nullptr;
  }, timeout);
}

/// The titled windows of process `pid` on the display, found through _NET_WM_PID.
inline std::vector<XWindow> windows_of(pid_t pid) {
  std::vector<XWindow> out;
  // Windows come and go while the tree is read; a vanished one is skipped, not fatal.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  Display* display = XOpenDisplay(nullptr);
  if (!display) return out;
  Atom pid_atom = XInternAtom(display, "_NET_WM_PID", True);
  Atom name_atom = XInternAtom(display, "_NET_WM_NAME", True);
  Atom utf8 = XInternAtom(display, "UTF8_STRING", True);
  std::function<void(Window)> walk = [&](Window w) {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, w, &root, &parent, &children, &count)) return;
    for (unsigned i = 0; i < count; ++i) {
      Window child = children[i];
      Atom type;
      int format;
      unsigned long items, after;
      unsigned char* data = nullptr;
      if (pid_atom != None &&
          XGetWindowProperty(display, child, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                             &data) == Success && data && items == 1 &&
          static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid) {
        unsigned char* name = nullptr;
        XWindow info;
        info.id = child;
        if (name_atom != None &&
            XGetWindowProperty(display, child, name_atom, 0, 256, False, utf8, &type, &format, &items, &after,
                               &name) == Success && name) {
          info.title.assign(reinterpret_cast<char*>(name), items);
          XFree(name);
        }
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, child, &attributes)) {
          info.width = attributes.width;
          info.height = attributes.height;
          info.mapped = attributes.map_state == IsViewable;
        }
        if (!info.title.empty()) out.push_back(info);
      }
      if (data) XFree(data);
      walk(child);
    }
    if (children) XFree(children);
  };
  walk(DefaultRootWindow(display));
  XCloseDisplay(display);
  return out;
}

/// Asks the window `id` to close, as its title bar's close button does (WM_DELETE_WINDOW).
inline bool close_window(unsigned long id) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = id;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  bool sent = XSendEvent(display, id, False, NoEventMask, &event) != 0;
  XCloseDisplay(display);
  return sent;
}

/// The proportional set size of `pid` and all its descendants, in KiB.
inline long pss_kib(pid_t pid) {
  long total = 0;
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string key; rollup >> key;) {
    long value;
    if (key == "Pss:" && rollup >> value) total += value;
    rollup.ignore(1 << 16, '\n');
  }
  return total;
}

inline long pss_kib_with_children(pid_t pid) {
  long total = pss_kib(pid);
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream children(task.path() / "children");
    for (pid_t child; children >> child;) total += pss_kib_with_children(child);
  }
  return total;
}

/// How many processes below `pid` run the program named `comm` (as /proc/<pid>/comm shows it).
inline int descendants_named(pid_t pid, const std::string& comm) {
  int count = 0;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream children(task.path() / "children");
    for (pid_t child; children >> child;) {
      std::string name;
      std::getline(std::ifstream("/proc/" + std::to_string(child) + "/comm"), name);
      if (name == comm) ++count;
      count += descendants_named(child, comm);
    }
  }
  return count;
}

}  // namespace dunra::desktop_test
