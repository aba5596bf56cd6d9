#include "core/device_id.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace dunra {
namespace {

TEST(DeviceId, IsThirtyTwoLowerCaseHexDigitsAndNeverRepeats) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    auto id = make_device_id();
    ASSERT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{32}"))) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace
}  // namespace dunra
