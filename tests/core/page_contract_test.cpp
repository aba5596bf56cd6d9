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
  auto names_of = [](const nlohmann::json& commands) {
    std::set<std::string> names;
    for (const auto& [name, args] : commands.items()) {
      names.insert(name);
      EXPECT_TRUE(args.is_array()) << name;
    }
    return names;
  };
  std::set<std::string> listed = names_of(contract.at("commands"));
  // Commands the pages call before their core side has landed: served or not, both are fine.
  std::set<std::string> pending = names_of(contract.value("pending", nlohmann::json::object()));
  CommandTable table;
  register_core_commands(table);
  register_capture_commands(table);
  register_pipeline_commands(table);
  register_account_commands(table);
  auto names = table.names();
  std::set<std::string> served(names.begin(), names.end());
  for (const auto& name : listed) EXPECT_TRUE(served.contains(name)) << name << " is listed but not served";
  for (const auto& name : served) {
    EXPECT_TRUE(listed.contains(name) || pending.contains(name)) << name << " is served but not in the contract";
  }
  for (const auto& name : pending) EXPECT_FALSE(listed.contains(name)) << name << " is listed twice";
  for (const auto& event : contract.at("events")) EXPECT_TRUE(event.get<std::string>().starts_with("dunra://"));
}

}  // namespace
}  // namespace dunra
