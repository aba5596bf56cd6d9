// The page tests' fake bridge serves the commands of tests/pages/contract.json: they must be
// exactly the commands the dispatcher serves, so the fake cannot drift from the core.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "core/commands.h"

namespace dunra {
namespace {

TEST(PageContract, ListsExactlyTheCommandsTheDispatcherServes) {
  std::ifstream file(DUNRA_SOURCE_DIR "/tests/pages/contract.json");
  ASSERT_TRUE(file);
  nlohmann::json contract = nlohmann::json::parse(file);
  std::set<std::string> listed;
  for (const auto& [name, args] : contract.at("commands").items()) {
    listed.insert(name);
    EXPECT_TRUE(args.is_array()) << name;
  }
  CommandTable table;
  register_core_commands(table);
  register_capture_commands(table);
  register_pipeline_commands(table);
  auto names = table.names();
  EXPECT_EQ(listed, std::set<std::string>(names.begin(), names.end()));
  for (const auto& event : contract.at("events")) EXPECT_TRUE(event.get<std::string>().starts_with("dunra://"));
}

}  // namespace
}  // namespace dunra
