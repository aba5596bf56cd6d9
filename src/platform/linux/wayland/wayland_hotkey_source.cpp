#include "platform/linux/wayland/wayland_hotkey_source.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/linux/wayland/xkb_keys.h"

namespace dunra {

namespace {

bool is_modifier_key(std::uint16_t code) { return code >= 54 && code <= 62 && code != 57; }

std::optional<std::string> sway_modifier(std::uint16_t code) {
  switch (code) {
    case 56: case 60: return "Shift";
    case 59: case 62: return "Ctrl";
    case 58: case 61: return "Mod1";
    case 54: case 55: return "Mod4";
    default: return std::nullopt;
  }
}

int connect_sway() {
  const char* path = std::getenv("SWAYSOCK");
  if (!path || std::strlen(path) >= sizeof(sockaddr_un::sun_path)) return -1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool send_all(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += std::size_t(n);
  }
  return true;
}

// Reads until a whole frame has come; nullopt when the socket closed or the stream broke.
std::optional<SwayMessage> read_frame(int fd, std::string& buffer) {
  for (;;) {
    SwayFrameRead read = take_sway_frame(buffer);
    if (read.message) return read.message;
    if (read.broken) return std::nullopt;
    char chunk[4096];
    ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    buffer.append(chunk, std::size_t(n));
  }
}

// A command's reply; its error text when sway refused it or could not be asked.
std::optional<std::string> run_sway_command(int fd, const std::string& command) {
  if (!send_all(fd, sway_frame(kSwayRunCommand, command))) return "sway's socket is closed";
  std::string buffer;
  auto reply = read_frame(fd, buffer);
  if (!reply) return "sway did not answer";
  return sway_command_error(reply->payload);
}

const XkbKeys* sway_key_names() {
  static const std::optional<XkbKeys> keys = XkbKeys::make();
  return keys ? &*keys : nullptr;
}

}  // namespace

WaylandHotkeySource::WaylandHotkeySource(bool sway)
    : sway_(sway), unbind_at_exit_([this] {
        std::lock_guard lock(mutex_);
        unbind_now();
      }) {
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
}

WaylandHotkeySource::~WaylandHotkeySource() {
  for (int fd : wake_) {
    if (fd >= 0) close(fd);
  }
}

std::optional<RouteNote> WaylandHotkeySource::hotkey_route_missing() const {
  if (sway_) {
    std::lock_guard lock(mutex_);
    if (refused_.empty()) return std::nullopt;
    return RouteNote{"sway_refused", {{"reason", refused_}},
                     "Sway tuto klávesu nepřijal (" + refused_ + "). Zvol v nastavení jinou klávesu nebo kombinaci."};
  }
  if (toggle_shortcut_ && toggle_shortcut_->available()) {
    if (toggle_shortcut_->added_key()) return std::nullopt;
    return RouteNote{"gnome_shortcut_missing", {},
                     "GNOME na Waylandu nedává programům klávesy. V nastavení Dunry (Klávesa pro diktování) přidej "
                     "zkratku GNOME, která diktování zapíná a vypíná."};
  }
  return RouteNote{"compositor_no_keys", {},
                   "Tento kompozitor Waylandu nedává stisky kláves jiným programům. Přiřaď v jeho nastavení klávese "
                   "příkazy „dunra --hotkey press“ (stisk) a „dunra --hotkey release“ (puštění), nebo jen "
                   "„dunra --hotkey toggle“ (zapnout a vypnout)."};
}

void WaylandHotkeySource::command(HotkeyAction action) {
  char byte = action == HotkeyAction::kPress ? 'p' : action == HotkeyAction::kRelease ? 'r' : 't';
  if (wake_[1] >= 0) (void)!write(wake_[1], &byte, 1);
}

void WaylandHotkeySource::heard_in_own_window(std::uint16_t code, bool down) {
  {
    std::lock_guard lock(mutex_);
    if (is_modifier_key(code)) own_window_keys_.push_back({KeyEventKind::FlagsChanged, code, down});
    else own_window_keys_.push_back({down ? KeyEventKind::Down : KeyEventKind::Up, code, down});
  }
  char byte = 'k';
  if (wake_[1] >= 0) (void)!write(wake_[1], &byte, 1);
}

void WaylandHotkeySource::deliver(const KeyEventSink& sink, bool down) {
  auto send = [&](std::uint16_t code, bool held) {
    if (is_modifier_key(code)) sink.deliver({KeyEventKind::FlagsChanged, code, held});
    else sink.deliver({held ? KeyEventKind::Down : KeyEventKind::Up, code, held});
  };
  // A press while held is a new press (a compositor that runs commands on presses only).
  for (auto it = held_.rbegin(); it != held_.rend(); ++it) send(*it, false);
  held_.clear();
  if (!down) return;
  {
    std::lock_guard lock(mutex_);
    for (const auto& group : keys_) {
      if (!group.empty()) held_.push_back(group.front());
    }
  }
  for (std::uint16_t code : held_) send(code, true);
}

Result<void> WaylandHotkeySource::run(const KeyEventSink& sink) {
  int events = -1;
  if (sway_) {
    events = connect_sway();
    if (events < 0) return fail("sway's IPC socket (SWAYSOCK) does not answer");
    std::string buffer;
    if (!send_all(events, sway_frame(kSwaySubscribe, R"(["binding"])")) || !read_frame(events, buffer)) {
      close(events);
      return fail("sway refused the binding events");
    }
    int commands = connect_sway();
    if (commands < 0) {
      close(events);
      return fail("sway's IPC socket (SWAYSOCK) does not answer");
    }
    std::lock_guard lock(mutex_);
    command_fd_ = commands;
    // A refused binding was told when it was asked for; here it is tried again.
    (void)bind_now();
  }
  sink.running();
  if (sink.held) sink.held({});

  std::string buffer;
  for (;;) {
    std::array<pollfd, 2> fds{{{wake_[0], POLLIN, 0}, {events, POLLIN, 0}}};
    if (poll(fds.data(), events >= 0 ? 2 : 1, -1) < 0 && errno != EINTR) break;
    if (fds[0].revents & POLLIN) {
      char byte;
      while (read(wake_[0], &byte, 1) == 1) {
        if (byte == 'k') {
          std::vector<KeyEvent> keys;
          {
            std::lock_guard lock(mutex_);
            keys.swap(own_window_keys_);
          }
          for (const KeyEvent& key : keys) sink.deliver(key);
        } else if (byte == 't') {
          deliver(sink, held_.empty());
        } else {
          deliver(sink, byte == 'p');
        }
      }
    }
    if (events < 0 || !(fds[1].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char chunk[4096];
    ssize_t n = recv(events, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    buffer.append(chunk, std::size_t(n));
    for (SwayFrameRead read = take_sway_frame(buffer); read.message; read = take_sway_frame(buffer)) {
      if (read.message->type != kSwayBindingEvent) continue;
      if (auto event = sway_hotkey_event(read.message->payload)) deliver(sink, *event == SwayHotkeyEvent::kPress);
    }
    if (take_sway_frame(buffer).broken) break;
  }
  // sway went away: whatever was held is let go, and its bindings went with it.
  deliver(sink, false);
  if (events >= 0) close(events);
  std::lock_guard lock(mutex_);
  if (command_fd_ >= 0) close(command_fd_);
  command_fd_ = -1;
  bound_.clear();
  return {};
}

Result<void> WaylandHotkeySource::bind_in_desktop(const HotkeyKeys& keys) {
  std::lock_guard lock(mutex_);
  keys_ = keys;
  if (command_fd_ < 0) return {};  // bound once run() reaches sway
  return bind_now();
}

Result<void> WaylandHotkeySource::bind_now() {
  auto bound = bind_keys();
  refused_ = bound ? std::string() : bound.error();
  return bound;
}

Result<void> WaylandHotkeySource::bind_keys() {
  unbind_now();
  if (keys_.empty()) return {};
  const XkbKeys* names = sway_key_names();
  if (!names) return fail("no XKB keymap to name the keys");
  std::vector<SwayHotkeyPart> parts;
  for (const auto& group : keys_) {
    SwayHotkeyPart part;
    for (std::uint16_t code : group) {
      if (auto keycode = names->keycode_of(code)) part.keys.push_back(std::to_string(*keycode));
    }
    if (!group.empty() && std::all_of(group.begin(), group.end(), is_modifier_key)) {
      part.modifier = sway_modifier(group.front());
    }
    parts.push_back(std::move(part));
  }
  std::vector<SwayCombo> combos = sway_combos(parts);
  if (combos.empty()) return fail("sway cannot bind this key combination");
  if (auto error = run_sway_command(command_fd_, sway_bind_command(combos))) {
    (void)run_sway_command(command_fd_, sway_unbind_command(combos));  // what was bound of it
    return fail("sway refused the binding: " + *error);
  }
  bound_ = std::move(combos);
  return {};
}

void WaylandHotkeySource::unbind_now() {
  if (bound_.empty() || command_fd_ < 0) return;
  (void)run_sway_command(command_fd_, sway_unbind_command(bound_));
  bound_.clear();
}

}  // namespace dunra
