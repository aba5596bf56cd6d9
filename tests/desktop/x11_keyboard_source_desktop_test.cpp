#include "platform/linux/x11/x11_keyboard_source.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>
#include <fcntl.h>
#include <future>
#include <thread>

#include "test_env.h"

extern char** environ;

namespace dunra {
namespace {

// An X server of the test's own, stopped when the test ends.
class PrivateXServer {
 public:
  PrivateXServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // -noreset: the keys a helper program presses stay down after it has disconnected.
    const char* argv[] = {"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-noreset", nullptr};
    if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    pollfd ready{fds[0], POLLIN, 0};
    char buf[16] = {};
    if (pid_ > 0 && poll(&ready, 1, 5000) == 1 && read(fds[0], buf, sizeof buf - 1) > 0) {
      display_ = ":" + std::string(buf, std::strcspn(buf, "\n"));
    }
    close(fds[0]);
  }
  ~PrivateXServer() { stop(); }
  const std::string& display() const { return display_; }
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

TEST(X11KeyboardSourceDesktop, LostServerEndsTheRunNotTheProcess) {
  // GTK's Xlib I/O error handler would end the process if the source went through Xlib.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  PrivateXServer server;
  ASSERT_FALSE(server.display().empty());

  X11KeyboardSource source;
  auto running = std::make_shared<std::promise<void>>();
  auto ended = std::make_shared<std::promise<Result<void>>>();
  auto ended_future = ended->get_future();
  {
    ScopedEnv display("DISPLAY", server.display());
    KeyEventSink sink{.running = [running] { running->set_value(); },
                      .held = [](const std::vector<std::uint16_t>&) {},
                      .deliver = [](const KeyEvent&) {}};
    std::thread([&source, sink, ended] { ended->set_value(source.run(sink)); }).detach();
    ASSERT_EQ(running->get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
  }
  server.stop();
  ASSERT_EQ(ended_future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_TRUE(ended_future.get());
}

TEST(X11KeyboardSourceDesktop, ReportsTheKeysHeldAsItBeginsListening) {
  // What a listener that reconnects finds: F8 went down while nobody listened.
  PrivateXServer server;
  ASSERT_FALSE(server.display().empty());
  X11KeyboardSource source;
  auto held = std::make_shared<std::promise<std::vector<std::uint16_t>>>();
  auto ended = std::make_shared<std::promise<Result<void>>>();
  auto held_future = held->get_future();
  auto ended_future = ended->get_future();
  {
    ScopedEnv display("DISPLAY", server.display());
    ASSERT_EQ(std::system("xdotool keydown F8"), 0);
    KeyEventSink sink{.running = [] {},
                      .held = [held](const std::vector<std::uint16_t>& codes) { held->set_value(codes); },
                      .deliver = [](const KeyEvent&) {}};
    std::thread([&source, sink, ended] { ended->set_value(source.run(sink)); }).detach();
    ASSERT_EQ(held_future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  }
  EXPECT_EQ(held_future.get(), std::vector<std::uint16_t>{100});
  server.stop();
  EXPECT_EQ(ended_future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

}  // namespace
}  // namespace dunra
