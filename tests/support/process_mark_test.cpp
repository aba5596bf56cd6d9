#include "support/process_mark.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fmt/format.h>
#include <string>
#include <thread>

#include "support/read_file.h"
#include "test_env.h"

extern char** environ;

namespace dunra {
namespace {

using namespace std::chrono_literals;

bool alive(pid_t pid) {
  auto stat = read_file(fmt::format("/proc/{}/stat", pid));
  if (!stat) return false;
  auto state = stat->rfind(") ");
  return state != std::string::npos && (*stat)[state + 2] != 'Z';
}

bool ends_within(pid_t pid, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (alive(pid) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  return !alive(pid);
}

// A shell leading a process group of its own, with a child of its own in that group; both are
// killed when the test ends.
struct Group {
  explicit Group(const std::filesystem::path& dir) {
    std::string script = fmt::format("sleep 600 & echo $! > {}; wait", (dir / "child").string());
    const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawn(&leader, "/bin/sh", nullptr, &attr, const_cast<char**>(argv), environ);
    posix_spawnattr_destroy(&attr);
    for (int i = 0; i < 500 && child <= 0; ++i) {
      std::this_thread::sleep_for(10ms);
      child = std::atoi(read_file(dir / "child").value_or("0").c_str());
    }
  }
  ~Group() {
    kill(-leader, SIGKILL);
    waitpid(leader, nullptr, 0);
  }
  pid_t leader = -1;
  pid_t child = -1;
};

TEST(ProcessMark, ReadsBackOnlyTheTextItWrites) {
  ProcessMark mark{"5b0b8f4e-0c1d-4c8e-9d61-2f3a4b5c6d7e", 4242, 987654321};
  EXPECT_EQ(mark_text(mark), "5b0b8f4e-0c1d-4c8e-9d61-2f3a4b5c6d7e 4242 987654321\n");
  EXPECT_EQ(mark_from_text(mark_text(mark)), mark);
  for (const char* text : {"", "b 4242 1", "b 4242 1\nx", "b 4242\n", "b -5 1\n", "b 1 1\n", "b 0 1\n",
                           "b 42x 1\n", "b 42 1 2\n", " 42 1\n", "b 99999999999 1\n"}) {
    EXPECT_EQ(mark_from_text(text), std::nullopt) << text;
  }
}

TEST(ProcessMark, EndsTheGroupOfTheMarkedProcessOnly) {
  TempDir dir;
  Group group(dir.path());
  ASSERT_GT(group.child, 0);
  auto mark = process_mark(group.leader);
  ASSERT_TRUE(mark);
  EXPECT_EQ(process_mark(group.leader), mark);

  // The same id started at another time is another process; a process that leads no group of
  // its own is not taken for a leader.
  ProcessMark reused = *mark;
  ++reused.start_ticks;
  ProcessMark other_boot = *mark;
  other_boot.boot_id = "00000000-0000-0000-0000-000000000000";
  for (const ProcessMark& foreign : {reused, other_boot, *process_mark(group.child)}) {
    EXPECT_FALSE(end_group_of(foreign));
  }
  EXPECT_TRUE(alive(group.leader));
  EXPECT_TRUE(alive(group.child));

  EXPECT_TRUE(end_group_of(*mark));
  EXPECT_TRUE(ends_within(group.leader, 5s));
  EXPECT_TRUE(ends_within(group.child, 5s));
}

}  // namespace
}  // namespace dunra
