// The page tests' fake bridge serves the commands of tests/pages/contract.json: they must be
// exactly the commands the dispatcher serves, so the fake cannot drift from the core. Its "pending"
// commands are the pages' calls of work not registered yet: the dispatcher may serve them or not.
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
  std::set<std::string> pending;
  const nlohmann::json pending_commands = contract.value("pending", nlohmann::json::object());
  for (const auto& [name, args] : pending_commands.items()) {
    pending.insert(name);
    EXPECT_TRUE(args.is_array()) << name;
    EXPECT_FALSE(listed.contains(name)) << name << " is both served and pending";
  }
  CommandTable table;
  register_core_commands(table);
  register_capture_commands(table);
  register_pipeline_commands(table);
  std::set<std::string> served;
  for (const auto& name : table.names()) {
    if (!pending.contains(name)) served.insert(name);
  }
  EXPECT_EQ(listed, served);
  for (const auto& event : contract.at("events")) EXPECT_TRUE(event.get<std::string>().starts_with("dunra://"));
}

}  // namespace
}  // namespace dunra
