#include "platform/linux/wayland/wayland_hotkey_source.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <thread>

#include "support/exit_cleanup.h"

namespace dunra {
namespace {

using namespace std::chrono_literals;

// The events a source delivered, waited for from the test's thread.
struct Heard {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<KeyEvent> events;
  bool running = false;

  KeyEventSink sink() {
    return {.running =
                [this] {
                  std::lock_guard lock(mutex);
                  running = true;
                  changed.notify_all();
                },
            .held = {},
            .deliver =
                [this](const KeyEvent& e) {
                  std::lock_guard lock(mutex);
                  events.push_back(e);
                  changed.notify_all();
                }};
  }
  bool wait_running() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 5s, [&] { return running; });
  }
  // The next `n` events, taken off the list; fewer when they do not come in time.
  std::vector<std::tuple<KeyEventKind, std::uint16_t, bool>> take(std::size_t n) {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, 5s, [&] { return events.size() >= n; });
    std::vector<std::tuple<KeyEventKind, std::uint16_t, bool>> out;
    for (const KeyEvent& e : events) out.emplace_back(e.kind, e.code, e.held);
    events.clear();
    return out;
  }
};

using KE = KeyEventKind;
using Events = std::vector<std::tuple<KeyEventKind, std::uint16_t, bool>>;

// The source listens for the life of the process: each test's runs on a thread of its own that
// the process ends.
WaylandHotkeySource& start(bool sway, Heard& heard) {
  auto* source = new WaylandHotkeySource(sway);
  std::thread([source, &heard] { (void)source->run(heard.sink()); }).detach();
  return *source;
}

// GNOME's own shortcut is the route there: its note points to it until it is added.
TEST(WaylandHotkeySource, OnGnomeTheNoteNamesTheShortcutUntilItIsAdded) {
  struct Shortcut : ToggleShortcut {
    bool available() const override { return there; }
    std::optional<std::string> added_key() const override { return key; }
    Result<std::string> add(const HotkeyKeys&) override { return fail("not here"); }
    Result<void> remove() override { return {}; }
    bool there = true;
    std::optional<std::string> key;
  } shortcut;
  WaylandHotkeySource source(false);
  source.use_toggle_shortcut(&shortcut);
  EXPECT_EQ(source.hotkey_route_missing()->code, "gnome_shortcut_missing");
  shortcut.key = "F8";
  EXPECT_EQ(source.hotkey_route_missing(), std::nullopt);
  shortcut.there = false;  // no GNOME schemas: the commands are what is left
  EXPECT_EQ(source.hotkey_route_missing()->code, "compositor_no_keys");
}

TEST(WaylandHotkeySource, CommandsDeliverTheBoundKeysAsHeldAndLetGo) {
  static Heard heard;
  WaylandHotkeySource& source = start(false, heard);
  ASSERT_TRUE(heard.wait_running());
  auto note = source.hotkey_route_missing();
  ASSERT_TRUE(note);
  EXPECT_EQ(note->code, "compositor_no_keys");
  EXPECT_NE(note->log_text.find("dunra --hotkey press"), std::string::npos);
  ASSERT_TRUE(source.bind_in_desktop({{59, 62}, {100}}));  // Ctrl+F8

  source.command(HotkeyAction::kPress);
  EXPECT_EQ(heard.take(2), (Events{{KE::FlagsChanged, 59, true}, {KE::Down, 100, true}}));
  source.command(HotkeyAction::kRelease);
  EXPECT_EQ(heard.take(2), (Events{{KE::Up, 100, false}, {KE::FlagsChanged, 59, false}}));
  // A release of nothing held delivers nothing; a press while held is a new press.
  source.command(HotkeyAction::kRelease);
  source.command(HotkeyAction::kPress);
  source.command(HotkeyAction::kPress);
  EXPECT_EQ(heard.take(6), (Events{{KE::FlagsChanged, 59, true}, {KE::Down, 100, true},
                                   {KE::Up, 100, false}, {KE::FlagsChanged, 59, false},
                                   {KE::FlagsChanged, 59, true}, {KE::Down, 100, true}}));
  // Toggle lets go what is held, and holds what is not.
  source.command(HotkeyAction::kToggle);
  source.command(HotkeyAction::kToggle);
  EXPECT_EQ(heard.take(4), (Events{{KE::Up, 100, false}, {KE::FlagsChanged, 59, false},
                                   {KE::FlagsChanged, 59, true}, {KE::Down, 100, true}}));
  source.command(HotkeyAction::kRelease);
  heard.take(2);

  // Keys typed in the program's own windows come through as heard.
  source.heard_in_own_window(56, true);
  source.heard_in_own_window(0, true);
  EXPECT_EQ(heard.take(2), (Events{{KE::FlagsChanged, 56, true}, {KE::Down, 0, true}}));
}

// sway's IPC as the source uses it: the first connection subscribes to binding events, the
// second runs commands, each answered with success; the commands are kept for the test.
class FakeSway {
 public:
  FakeSway() {
    path_ = std::filesystem::temp_directory_path() / ("dunra-fake-sway-" + std::to_string(getpid()) + ".sock");
    std::filesystem::remove(path_);
    listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path_.c_str());
    EXPECT_EQ(bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    listen(listen_fd_, 4);
    setenv("SWAYSOCK", path_.c_str(), 1);
    server_ = std::thread([this] { serve(); });
  }
  ~FakeSway() {
    shutdown(listen_fd_, SHUT_RDWR);
    if (events_fd_ >= 0) shutdown(events_fd_, SHUT_RDWR);
    server_.join();
    close(listen_fd_);
    std::filesystem::remove(path_);
  }

  void send_binding(std::string_view command) {
    std::string payload = R"({"change":"run","binding":{"command":")" + std::string(command) + R"("}})";
    std::string frame = sway_frame(kSwayBindingEvent, payload);
    ASSERT_EQ(write(events_fd_, frame.data(), frame.size()), ssize_t(frame.size()));
  }
  std::vector<std::string> commands() {
    std::lock_guard lock(mutex_);
    return commands_;
  }
  bool wait_commands(std::size_t n) {
    for (int i = 0; i < 500; ++i) {
      if (commands().size() >= n) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

 private:
  static bool answer(int fd, std::string& buffer, std::string* payload) {
    for (;;) {
      SwayFrameRead read = take_sway_frame(buffer);
      if (read.message) {
        *payload = read.message->payload;
        std::string reply = sway_frame(read.message->type, R"([{"success":true}])");
        return write(fd, reply.data(), reply.size()) == ssize_t(reply.size());
      }
      char chunk[1024];
      ssize_t n = recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return false;
      buffer.append(chunk, std::size_t(n));
    }
  }
  void serve() {
    events_fd_ = accept(listen_fd_, nullptr, nullptr);
    if (events_fd_ < 0) return;
    std::string buffer, payload;
    answer(events_fd_, buffer, &payload);
    int commands = accept(listen_fd_, nullptr, nullptr);
    if (commands < 0) return;
    buffer.clear();
    while (answer(commands, buffer, &payload)) {
      std::lock_guard lock(mutex_);
      commands_.push_back(payload);
    }
    close(commands);
  }

  std::filesystem::path path_;
  int listen_fd_ = -1;
  int events_fd_ = -1;
  std::thread server_;
  std::mutex mutex_;
  std::vector<std::string> commands_;
};

TEST(WaylandHotkeySource, SwayBindsTheHotkeyMovesItAtARebindAndRemovesItAtTheEnd) {
  FakeSway sway;
  static Heard heard;
  WaylandHotkeySource& source = start(true, heard);
  ASSERT_TRUE(source.bind_in_desktop({{100}}));  // F8, bound once sway is reached
  ASSERT_TRUE(heard.wait_running());
  EXPECT_EQ(source.hotkey_route_missing(), std::nullopt);
  ASSERT_TRUE(sway.wait_commands(1));
  EXPECT_EQ(sway.commands()[0], "bindcode --no-repeat 74 nop dunra hotkey press; bindcode --release 74 nop dunra hotkey release");

  sway.send_binding(kSwayPressCommand);
  EXPECT_EQ(heard.take(1), (Events{{KE::Down, 100, true}}));
  sway.send_binding("exec foot");  // the user's own binding
  sway.send_binding(kSwayReleaseCommand);
  EXPECT_EQ(heard.take(1), (Events{{KE::Up, 100, false}}));

  // A rebind takes the old binding away before the new one comes.
  ASSERT_TRUE(source.bind_in_desktop({{58, 61}, {9}}));  // Alt+V
  ASSERT_TRUE(sway.wait_commands(3));
  EXPECT_EQ(sway.commands()[1], "unbindcode --no-repeat 74; unbindcode --release 74");
  EXPECT_EQ(sway.commands()[2],
            "bindcode --no-repeat Mod1+55 nop dunra hotkey press; bindcode --release Mod1+55 nop dunra hotkey release");

  // Two keys that are no modifiers make no sway binding: the old one goes, the new one is refused,
  // and that is said where the hotkey is set.
  EXPECT_FALSE(source.bind_in_desktop({{100}, {101}}));
  auto refused = source.hotkey_route_missing();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->code, "sway_refused");
  EXPECT_FALSE(refused->params.at("reason").empty()) << "the page shows sway's reason";
  EXPECT_NE(refused->log_text.find("Sway tuto klávesu nepřijal"), std::string::npos);
  ASSERT_TRUE(source.bind_in_desktop({{58, 61}, {9}}));
  EXPECT_EQ(source.hotkey_route_missing(), std::nullopt);
  ASSERT_TRUE(sway.wait_commands(5));
  EXPECT_EQ(sway.commands()[3], "unbindcode --no-repeat Mod1+55; unbindcode --release Mod1+55");
  EXPECT_EQ(sway.commands()[4], sway.commands()[2]);

  // The program's end leaves no binding behind.
  run_exit_cleanups();
  ASSERT_TRUE(sway.wait_commands(6));
  EXPECT_EQ(sway.commands()[5], "unbindcode --no-repeat Mod1+55; unbindcode --release Mod1+55");
}

}  // namespace
}  // namespace dunra
