#include "core/data_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "test_env.h"

namespace dunra {

TEST(DataDir, FollowsHome) {
  ScopedEnv home("HOME", "/home/u");
  EXPECT_EQ(app_data_dir(), "/home/u/Library/Application Support/Dunra");
  EXPECT_EQ(data_file_path("config.json"), "/home/u/Library/Application Support/Dunra/config.json");
}

TEST(DataDir, DotWhenHomeUnset) {
  ScopedEnv home("HOME", std::nullopt);
  EXPECT_EQ(app_data_dir(), "./Library/Application Support/Dunra");
}

}  // namespace dunra
