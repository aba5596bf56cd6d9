#include "platform/linux/linux_desktop.h"

#include <fcntl.h>
#include <spawn.h>
#include <glib-unix.h>
#include <glib.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "platform/linux/web_process_environment.h"
#include "support/installation.h"
#include "support/private_file.h"

namespace dunra {
namespace {

std::string system_error(std::string_view what) { return fmt::format("{}: {}", what, std::strerror(errno)); }

// One guard per data directory: two programs with different HOMEs do not meet.
std::string guard_tag(const std::filesystem::path& data_dir) {
  std::error_code ec;
  std::string dir = std::filesystem::absolute(data_dir, ec).lexically_normal().string();
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a: the same in every build
  for (unsigned char c : dir) h = (h ^ c) * 1099511628211ull;
  return fmt::format("{:016x}", h);
}

Result<sockaddr_un> socket_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string text = path.string();
  if (text.size() >= sizeof address.sun_path) return fail("the guard's socket path is too long");
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

// One line from the socket's peer, without its end; a peer that writes nothing within `limit`
// sent none.
std::string read_line(int peer, std::chrono::microseconds limit = std::chrono::milliseconds(200)) {
  timeval wait{time_t(limit.count() / 1000000), suseconds_t(limit.count() % 1000000)};
  setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  std::string line;
  char c;
  while (line.size() < 64 && read(peer, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

gboolean on_knock(gint fd, GIOCondition, gpointer data) {
  auto* desktop = static_cast<LinuxDesktop*>(data);
  int peer = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
  if (peer < 0) return G_SOURCE_CONTINUE;
  ucred cred{};
  socklen_t len = sizeof cred;
  // Only the same user's launches count; anyone else's knock is dropped.
  bool same_user = getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
  std::string line = same_user ? read_line(peer) : std::string();
  if (same_user && line.starts_with("hotkey ")) {
    if (auto action = parse_hotkey_action(std::string_view(line).substr(7))) {
      std::string_view answer = desktop->hotkey_command(*action) ? kHotkeyTaken : kHotkeyHeardDirectly;
      (void)!write(peer, answer.data(), answer.size());
    }
  } else if (same_user) {
    desktop->second_instance();
  }
  close(peer);
  return G_SOURCE_CONTINUE;
}

// Tells the running instance of this launch; with `answered`, returns the line it answers (empty
// when none came), else "". It may still be starting, so a refused connection is tried again for
// a while. Nullopt when it could not be told.
std::optional<std::string> knock(const std::filesystem::path& path, std::string_view line = "show\n",
                                 bool answered = false) {
  auto address = socket_address(path);
  if (!address) return std::nullopt;
  for (int attempt = 0; attempt < 50; ++attempt) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    bool done = connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0 &&
                write(fd, line.data(), line.size()) == ssize_t(line.size());
    // The instance answers from its main loop, which a page's work may hold for a moment.
    std::string answer = done && answered ? read_line(fd, std::chrono::seconds(5)) : std::string();
    close(fd);
    if (done) return answer;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::nullopt;
}

// The folder made when missing, and taken only when it is this user's, 0700 and no link: a folder
// someone else made, or a link, is not ours to trust.
Result<std::filesystem::path> private_folder(const std::filesystem::path& dir) {
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return fail(system_error("guard folder " + dir.string()));
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 0777) != 0700) {
    return fail("the guard folder " + dir.string() + " is not private to this user");
  }
  return dir;
}

std::string desktop_entry_quote(const std::string& text) {
  std::string out = "\"";
  // The quoting rule comes after the string escapes: a literal backslash takes four.
  for (char c : text) {
    if (c == '\\') out += "\\\\\\\\";
    else if (c == '"' || c == '`' || c == '$') out += std::string("\\\\") + c;
    else if (c == '%') out += "%%";
    else out += c;
  }
  return out + "\"";
}

}  // namespace

LinuxDesktop::~LinuxDesktop() {
  if (watch_id_) g_source_remove(watch_id_);
  if (listen_fd_ >= 0) close(listen_fd_);
  if (lock_fd_ >= 0) close(lock_fd_);
}

// The socket goes before the lock: a launch that gets the lock finds no stale socket to knock on.
void LinuxDesktop::release_single_instance() {
  if (watch_id_) g_source_remove(watch_id_);
  watch_id_ = 0;
  if (listen_fd_ >= 0) {
    close(listen_fd_);
    unlink(socket_path_.c_str());
  }
  listen_fd_ = -1;
  if (lock_fd_ >= 0) close(lock_fd_);
  lock_fd_ = -1;
}

Result<std::filesystem::path> LinuxDesktop::guard_dir() const {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime == '/') {
    struct stat st {};
    if (stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid()) return std::filesystem::path(runtime);
  }
  // Anyone may make the folder in /tmp first; then the guard lives in the data folder, which only
  // this user can write, rather than not at all.
  if (auto shared = private_folder(fmt::format("/tmp/dunra-{}", getuid()))) return shared;
  std::error_code ec;
  std::filesystem::create_directories(data_dir_, ec);
  return private_folder(data_dir_ / "guard");
}

Result<void> LinuxDesktop::send_hotkey_command(HotkeyAction action) const {
  auto dir = guard_dir();
  if (!dir) return fail(dir.error());
  std::string tag = guard_tag(data_dir_);
  std::filesystem::path lock_path = *dir / ("dunra-" + tag + ".lock");
  int fd = ::open(lock_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  // The lock held means an instance runs; one this process could take means none does.
  bool running = fd >= 0 && flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  if (fd >= 0) close(fd);
  if (!running) return fail("Dunra neběží — spusť ji, klávesu pak předá tento příkaz.");
  std::string line = fmt::format("hotkey {}\n", hotkey_action_name(action));
  auto answer = knock(*dir / ("dunra-" + tag + ".sock"), line, true);
  if (answer && *answer + "\n" == kHotkeyHeardDirectly) {
    return fail("na tomto desktopu Dunra slyší klávesu sama — příkaz `dunra --hotkey` tu není potřeba.");
  }
  if (!answer || *answer + "\n" != kHotkeyTaken) return fail("běžící Dunra příkaz nepřijala");
  return {};
}

Result<InstanceRole> LinuxDesktop::claim_single_instance(std::function<void()> on_second_instance) {
  auto dir = guard_dir();
  if (!dir) return fail(dir.error());
  std::string tag = guard_tag(data_dir_);
  std::filesystem::path lock_path = *dir / ("dunra-" + tag + ".lock");
  std::filesystem::path socket_path = *dir / ("dunra-" + tag + ".sock");

  int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail(system_error("guard lock"));
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    close(fd);
    if (err != EWOULDBLOCK) return fail(fmt::format("guard lock: {}", std::strerror(err)));
    knock(socket_path);
    return InstanceRole::Handed;
  }
  lock_fd_ = fd;

  auto address = socket_address(socket_path);
  if (!address) return fail(address.error());
  unlink(socket_path.c_str());  // left by a program that ended without cleaning up
  listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listen_fd_ < 0) return fail(system_error("guard socket"));
  if (bind(listen_fd_, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
      listen(listen_fd_, 8) != 0) {
    return fail(system_error("guard socket"));
  }
  chmod(socket_path.c_str(), 0600);
  socket_path_ = socket_path;
  on_second_instance_ = std::move(on_second_instance);
  watch_id_ = g_unix_fd_add(listen_fd_, G_IO_IN, on_knock, this);
  return InstanceRole::First;
}

std::filesystem::path LinuxDesktop::autostart_file() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::filesystem::path base;
  if (config && *config == '/') {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    base = std::filesystem::path(home ? home : ".") / ".config";
  }
  return base / "autostart" / "dunra.desktop";
}

std::string LinuxDesktop::autostart_entry(const std::filesystem::path& program) {
  return fmt::format(
      "[Desktop Entry]\nType=Application\nName=Dunra\nComment=Dunra — mluv a piš\nExec={}\nTerminal=false\n"
      "X-GNOME-Autostart-enabled=true\n",
      desktop_entry_quote(program.string()));
}

Result<void> LinuxDesktop::set_autostart(bool on) {
  std::filesystem::path file = autostart_file();
  if (!on) {
    std::error_code ec;
    std::filesystem::remove(file, ec);
    if (ec) return fail("autostart: " + ec.message());
    return {};
  }
  auto program = program_file();
  if (!program) return fail("autostart: " + program.error());
  if (auto made = create_private_dir(file.parent_path()); !made) return made;
  // An update replaces the installation folder; the link in bin stays.
  return write_private_file(file, file.string() + ".tmp", autostart_entry(stable_launcher(*program)));
}

namespace {

// What `environment_for_user_programs` gives, as the array a spawn takes; `held` owns the texts.
std::vector<char*> environment_array(std::vector<std::string>& held) {
  held = environment_for_user_programs();
  std::vector<char*> array;
  for (auto& entry : held) array.push_back(entry.data());
  array.push_back(nullptr);
  return array;
}

}  // namespace

void LinuxDesktop::open_url(const std::string& target) {
  // Passed as one argument, never through a shell; GLib reaps the opener.
  const gchar* argv[] = {"xdg-open", target.c_str(), nullptr};
  std::vector<std::string> held;
  std::vector<char*> envp = environment_array(held);
  GError* error = nullptr;
  g_spawn_async(nullptr, const_cast<gchar**>(argv), envp.data(),
                                   GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                               G_SPAWN_STDERR_TO_DEV_NULL),
                                   nullptr, nullptr, nullptr, &error);
  if (error) g_error_free(error);
}

Result<std::filesystem::path> LinuxDesktop::program_file() {
  std::error_code ec;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail("the program's file cannot be found: " + ec.message());
  return program;
}

Result<void> LinuxDesktop::relaunch(const std::filesystem::path& program) {
  bool guarded = lock_fd_ >= 0;
  std::function<void()> on_second = on_second_instance_;
  release_single_instance();
  std::string path = program.string();
  char* argv[] = {path.data(), nullptr};
  pid_t child = 0;
  // The new process is not waited for: it outlives this one.
  std::vector<std::string> held;
  std::vector<char*> envp = environment_array(held);
  int err = posix_spawn(&child, path.c_str(), nullptr, nullptr, argv, envp.data());
  if (err == 0) return {};
  if (guarded) (void)claim_single_instance(std::move(on_second));
  return fail(fmt::format("the program {} cannot be started: {}", path, std::strerror(err)));
}

}  // namespace dunra
