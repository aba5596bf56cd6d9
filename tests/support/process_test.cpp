#include "support/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <fmt/format.h>
#include <thread>

#include "support/read_file.h"
#include "test_env.h"

namespace dunra {
namespace {

using namespace std::chrono_literals;

Result<ProcessOutcome> shell(const std::string& script, OutputLimits limits) {
  return run_process("/bin/sh", {"-c", script}, 10s, limits);
}

TEST(RunProcess, StandardErrorKeepsItsStartAndItsEnd) {
  const std::pair<const char*, const char*> cases[] = {
      {"abcdefgh", "abcdefgh"},  // twice the kept part: whole
      {"abcdefghi", "abcd\n… (vynecháno 1 bajtů) …\nfghi"},
      {"abcd0123456789wxyz", "abcd\n… (vynecháno 10 bajtů) …\nwxyz"},
  };
  for (auto [written, kept] : cases) {
    auto run = shell(std::string("printf ") + written + " >&2", {.out = 16, .err_kept = 4});
    ASSERT_TRUE(run) << run.error();
    EXPECT_EQ(run->err, kept) << written;
    EXPECT_EQ(run->exit_code, 0);
  }
}

TEST(RunProcess, StandardOutputPastItsLimitEndsTheProgram) {
  auto fits = shell("printf 0123456789", {.out = 10, .err_kept = 4});
  ASSERT_TRUE(fits);
  EXPECT_FALSE(fits->out_too_long);
  EXPECT_EQ(fits->out, "0123456789");

  // The writer would go on for a minute; what it started goes with it.
  auto runaway = shell("(yes &) ; yes; sleep 60", {.out = 10, .err_kept = 4});
  ASSERT_TRUE(runaway);
  EXPECT_TRUE(runaway->out_too_long);
  EXPECT_FALSE(runaway->timed_out);
  EXPECT_EQ(runaway->out, "y\ny\ny\ny\ny\n");
  EXPECT_EQ(runaway->exit_code, std::nullopt);
}

bool still_runs(pid_t pid) {
  auto stat = read_file(fmt::format("/proc/{}/stat", pid));
  if (!stat) return false;
  auto state = stat->rfind(") ");
  return state != std::string::npos && (*stat)[state + 2] != 'Z';
}

pid_t pid_written_in(const std::filesystem::path& file) {
  for (int i = 0; i < 1000; ++i) {
    if (int pid = std::atoi(read_file(file).value_or("0").c_str()); pid > 0) return pid;
    std::this_thread::sleep_for(10ms);
  }
  return -1;
}

// Nothing of the caller runs after a kill -9, yet neither the program nor what it started
// outlives it.
TEST(RunProcess, TheProgramAndItsChildrenEndWithACallerKilledOutright) {
  TempDir dir;
  std::string script = fmt::format("sleep 600 & echo $! > {}; echo $$ > {}; wait", (dir.path() / "child").string(),
                                   (dir.path() / "program").string());
  pid_t caller = fork();
  ASSERT_GE(caller, 0);
  if (caller == 0) {
    (void)run_process("/bin/sh", {"-c", script}, 60s);
    _exit(0);
  }
  pid_t program = pid_written_in(dir.path() / "program");
  pid_t child = pid_written_in(dir.path() / "child");
  kill(caller, SIGKILL);
  waitpid(caller, nullptr, 0);
  ASSERT_GT(program, 0);
  ASSERT_GT(child, 0);
  for (pid_t pid : {program, child}) {
    bool ended = false;
    for (int i = 0; i < 500 && !ended; ++i, std::this_thread::sleep_for(10ms)) ended = !still_runs(pid);
    EXPECT_TRUE(ended) << pid;
    if (!ended) kill(pid, SIGKILL);
  }
}

TEST(RunProcess, TellsTheGroupOnceTheProgramRuns) {
  pid_t told = 0;
  auto run = run_process("/bin/sh", {"-c", "cut -d' ' -f5 /proc/$$/stat"}, 10s, {}, [&](pid_t group) { told = group; });
  ASSERT_TRUE(run) << run.error();
  EXPECT_GT(told, 0);
  EXPECT_EQ(std::atoi(run->out.c_str()), told);
}

}  // namespace
}  // namespace dunra
