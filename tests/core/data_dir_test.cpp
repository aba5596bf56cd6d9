#include "core/data_dir.h"

#include <gtest/gtest.h>

#include "test_env.h"

namespace dunra {

TEST(DataDir, FollowsXdgDataHomeElseHome) {
  struct Case {
    std::optional<std::string> home, data_home;
    std::filesystem::path expected;
  };
  const Case cases[] = {
      {"/home/u", "/data", "/data/Dunra"},
      {"/home/u", std::nullopt, "/home/u/.local/share/Dunra"},
      {"/home/u", "", "/home/u/.local/share/Dunra"},
      {"/home/u", "data", "/home/u/.local/share/Dunra"},  // relative: ignored
      {std::nullopt, std::nullopt, "./.local/share/Dunra"},
      {std::nullopt, "rel/data", "./.local/share/Dunra"},
      {std::nullopt, "/data", "/data/Dunra"},
  };
  for (const auto& c : cases) {
    ScopedEnv home("HOME", c.home);
    ScopedEnv data_home("XDG_DATA_HOME", c.data_home);
    EXPECT_EQ(app_data_dir(), c.expected) << c.home.value_or("(unset)") << " " << c.data_home.value_or("(unset)");
  }
}

TEST(DataDir, FilePathJoinsTheName) {
  ScopedEnv data_home("XDG_DATA_HOME", "/data");
  EXPECT_EQ(data_file_path("config.json"), "/data/Dunra/config.json");
}

}  // namespace dunra
