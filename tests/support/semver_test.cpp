#include "support/semver.h"

#include <gtest/gtest.h>

namespace dunra {
namespace {

TEST(SemVer, OrdersBySemanticVersionPrecedence) {
  // Each pair: lower, higher.
  const std::pair<const char*, const char*> ordered[] = {
      {"0.6.9", "0.6.10"},       {"0.6.6", "0.7.0"},          {"0.9.9", "1.0.0"},
      {"1.0.0-alpha", "1.0.0"},  {"1.0.0-alpha", "1.0.0-alpha.1"}, {"1.0.0-alpha.1", "1.0.0-alpha.beta"},
      {"1.0.0-beta.2", "1.0.0-beta.11"}, {"1.0.0-rc.1", "1.0.0"}, {"0.6.6", "0.6.7-rc.1"},
  };
  for (auto [low, high] : ordered) {
    SCOPED_TRACE(std::string(low) + " < " + high);
    auto a = parse_semver(low), b = parse_semver(high);
    ASSERT_TRUE(a && b);
    EXPECT_LT(*a, *b);
    EXPECT_GT(*b, *a);
  }
  EXPECT_EQ(*parse_semver("1.2.3+build.7"), *parse_semver("1.2.3"));  // build metadata does not count
}

TEST(SemVer, RefusesWhatIsNotAVersion) {
  for (const char* text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.3-", "1.2.3-01", "v1.2.3", " 1.2.3", "1.2.x",
                           "1.2.3-a..b", "1.2.3+", "99999999999999999999.0.0"}) {
    EXPECT_FALSE(parse_semver(text)) << text;
  }
  auto v = parse_semver("10.20.30-rc.1+b5");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->major, 10u);
  EXPECT_EQ(v->minor, 20u);
  EXPECT_EQ(v->patch, 30u);
  EXPECT_EQ(v->pre, (std::vector<std::string>{"rc", "1"}));
  EXPECT_EQ(v->build, "b5");
}

}  // namespace
}  // namespace dunra
