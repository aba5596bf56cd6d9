#include "support/newest_last.h"

#include <gtest/gtest.h>

#include <vector>

namespace dunra {
namespace {

TEST(NewestLast, AnOlderWriteArrivingAfterANewerOneIsSkipped) {
  NewestLast writes;
  std::vector<int> written;
  auto older = writes.take_ticket();
  auto newer = writes.take_ticket();
  EXPECT_TRUE(writes.run(newer, [&]() -> Result<void> { written.push_back(2); return {}; }));
  EXPECT_TRUE(writes.run(older, [&]() -> Result<void> { written.push_back(1); return {}; }));
  EXPECT_EQ(written, std::vector<int>{2});
}

TEST(NewestLast, AFailedNewerWriteDoesNotHoldBackAnOlderOne) {
  NewestLast writes;
  std::vector<int> written;
  auto older = writes.take_ticket();
  auto newer = writes.take_ticket();
  EXPECT_FALSE(writes.run(newer, []() -> Result<void> { return fail("disk full"); }));
  EXPECT_TRUE(writes.run(older, [&]() -> Result<void> { written.push_back(1); return {}; }));
  auto newest = writes.take_ticket();
  EXPECT_TRUE(writes.run(newest, [&]() -> Result<void> { written.push_back(3); return {}; }));
  EXPECT_EQ(written, (std::vector<int>{1, 3}));
}

}  // namespace
}  // namespace dunra
