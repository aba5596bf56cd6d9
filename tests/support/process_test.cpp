#include "support/process.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace dunra
