#include "support/background_write.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

namespace dunra {
namespace {

// A writer whose first write waits until the test lets it go.
struct BusyWriter {
  BusyWriter() {
    std::shared_future<void> go = release.get_future().share();
    writes.post([this, go] {
      started.set_value();
      go.wait();
    });
    started.get_future().wait();
  }
  std::promise<void> started;
  std::promise<void> release;
  BackgroundWrite writes;
};

TEST(BackgroundWrite, OnlyTheNewestWaitingWriteRunsAndFlushWaitsForIt) {
  std::vector<std::string> ran;  // touched only by the writer's thread until flush returns
  BusyWriter busy;
  for (const char* name : {"a", "b", "c"}) busy.writes.post([&ran, name] { ran.push_back(name); });
  EXPECT_TRUE(ran.empty());
  busy.release.set_value();
  busy.writes.flush();
  EXPECT_EQ(ran, std::vector<std::string>{"c"});

  busy.writes.post([&ran] { ran.push_back("d"); });
  busy.writes.flush();
  EXPECT_EQ(ran, (std::vector<std::string>{"c", "d"}));
}

TEST(BackgroundWrite, TheEndWaitsForAWriteStillWaiting) {
  bool written = false;
  {
    BusyWriter busy;
    busy.writes.post([&written] { written = true; });
    busy.release.set_value();
  }
  EXPECT_TRUE(written);
}

TEST(BackgroundWrite, FlushWithNothingPostedReturnsAtOnce) {
  BackgroundWrite writes;
  writes.flush();
}

}  // namespace
}  // namespace dunra
