#include "core/dispatch.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <thread>

#include "fakes/test_app.h"
#include "support/runtime_pool.h"

namespace dunra {
namespace {

using namespace std::chrono_literals;

CommandTable core_table() {
  CommandTable table;
  register_core_commands(table);
  return table;
}

TEST(Dispatch, NamesAreMatchedExactly) {
  TestApp t;
  auto table = core_table();
  for (std::string name : {"Get_config", "GET_CONFIG", "get_config ", " get_config", "", "getconfig"}) {
    bool answered = false;
    EXPECT_FALSE(dispatch_command(t.app, table, name, nlohmann::json::object(), [&](CommandReply) { answered = true; }))
        << name;
    EXPECT_FALSE(answered) << name;
  }
  EXPECT_EQ(command_not_found_text("get_config "), "Command get_config  not found");
  EXPECT_EQ(t.invoke(table, "Get_config").error(), "Command Get_config not found");
  EXPECT_TRUE(t.invoke(table, "get_config").has_value());
}

TEST(Dispatch, MissingKeysAreRefusedBeforeTheHandlerRuns) {
  TestApp t;
  auto table = core_table();
  struct Case {
    const char* command;
    nlohmann::json args;
    const char* text;
  };
  const Case cases[] = {
      {"save_dictionary", nlohmann::json::object(),
       "invalid args `entries` for command `save_dictionary`: command save_dictionary missing required key entries"},
      {"open_external", {{"URL", "https://a.cz"}},
       "invalid args `url` for command `open_external`: command open_external missing required key url"},
      {"update_history", {{"id", "h1"}},
       "invalid args `text` for command `update_history`: command update_history missing required key text"},
      {"save_config", nlohmann::json::object(),
       "invalid args `cfg` for command `save_config`: command save_config missing required key cfg"},
  };
  t.state().dictionary->value = {{"a", "b"}};
  t.state().history->value = {{"h1", "old", 5}};
  for (const auto& c : cases) EXPECT_EQ(t.invoke(table, c.command, c.args).error(), c.text) << c.command;
  EXPECT_EQ(t.state().dictionary->value, (std::vector<DictEntry>{{"a", "b"}}));
  EXPECT_EQ(t.state().history->value.front().text, "old");
  EXPECT_TRUE(t.desktop.opened().empty());
  EXPECT_FALSE(std::filesystem::exists(t.data_dir()));
}

TEST(Dispatch, WrongKindsGiveTheReadersMessage) {
  TestApp t;
  auto table = core_table();
  const std::pair<nlohmann::json, const char*> cases[] = {
      {3, "invalid type: integer `3`, expected a string"},
      {-7, "invalid type: integer `-7`, expected a string"},
      {0.5, "invalid type: floating point `0.5`, expected a string"},
      {nullptr, "invalid type: null, expected a string"},
      {true, "invalid type: boolean `true`, expected a string"},
      {nlohmann::json::array(), "invalid type: sequence, expected a string"},
      {nlohmann::json::object(), "invalid type: map, expected a string"},
  };
  for (const auto& [value, reason] : cases) {
    EXPECT_EQ(t.invoke(table, "open_external", {{"url", value}}).error(),
              std::string("invalid args `url` for command `open_external`: ") + reason);
  }
  EXPECT_TRUE(t.desktop.opened().empty());
}

TEST(Dispatch, NumberArgumentsAcceptAnyJsonNumber) {
  TestApp t;
  CommandTable table;
  table.add("scaled", CommandRuns::Main, [](App&, const CommandArgs& args) -> CommandReply {
    auto scale = args.number("scale");
    if (!scale) return fail(scale.error());
    return *scale;
  });
  EXPECT_EQ(*t.invoke(table, "scaled", {{"scale", 2}}), 2.0);
  EXPECT_EQ(*t.invoke(table, "scaled", {{"scale", 0.25}}), 0.25);
  EXPECT_EQ(t.invoke(table, "scaled", {{"scale", "1.0"}}).error(),
            "invalid args `scale` for command `scaled`: invalid type: string \"1.0\", expected f64");
}

TEST(Dispatch, ListAndSettingsArgumentsUseTheirReadersMessages) {
  TestApp t;
  auto table = core_table();
  t.state().dictionary->value = {{"a", "b"}};
  auto list = t.invoke(table, "save_dictionary", {{"entries", nlohmann::json::array({{{"from", "x"}}})}});
  ASSERT_FALSE(list.has_value());
  EXPECT_TRUE(list.error().starts_with("invalid args `entries` for command `save_dictionary`: ")) << list.error();
  EXPECT_EQ(t.state().dictionary->value, (std::vector<DictEntry>{{"a", "b"}}));

  auto cfg = t.invoke(table, "save_config", {{"cfg", nlohmann::json::object()}});
  EXPECT_EQ(cfg.error(), "invalid args `cfg` for command `save_config`: missing field `hotkey`");
  EXPECT_TRUE(t.shell.events().empty());
}

TEST(Dispatch, MainCommandsAnswerInsideTheCallAsyncOnesOnTheRuntime) {
  TestApp t;
  CommandTable table;
  std::thread::id caller = std::this_thread::get_id();
  std::thread::id ran_on;
  table.add("inline", CommandRuns::Main, [&](App&, const CommandArgs&) -> CommandReply {
    ran_on = std::this_thread::get_id();
    return "main";
  });
  table.add("later", CommandRuns::Async, [&](App&, const CommandArgs& args) -> CommandReply {
    ran_on = std::this_thread::get_id();
    return args.text("who");
  });

  std::optional<CommandReply> reply;
  EXPECT_TRUE(dispatch_command(t.app, table, "inline", {}, [&](CommandReply r) { reply = std::move(r); }));
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(**reply, "main");
  EXPECT_EQ(ran_on, caller);
  EXPECT_EQ(t.runtime.spawned(), 0);

  reply.reset();
  EXPECT_TRUE(dispatch_command(t.app, table, "later", {{"who", "task"}}, [&](CommandReply r) { reply = std::move(r); }));
  EXPECT_EQ(t.runtime.spawned(), 1);
  t.runtime.drain();
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(**reply, "task");
  EXPECT_NE(ran_on, caller);
}

TEST(Dispatch, AHandlerThatThrowsIsAnsweredWithItsText) {
  TestApp t;
  RuntimePool pool(1, 1);  // the real runtime: a throw must not leave the call unanswered
  t.app.runtime = &pool;
  CommandTable table;
  for (auto runs : {CommandRuns::Main, CommandRuns::Async}) {
    table.add(runs == CommandRuns::Main ? "main" : "async", runs,
              [](App&, const CommandArgs&) -> CommandReply { throw std::runtime_error("disk on fire"); });
  }
  for (const char* name : {"main", "async"}) {
    std::promise<CommandReply> answer;
    auto answered = answer.get_future();
    EXPECT_TRUE(dispatch_command(t.app, table, name, {}, [&](CommandReply r) { answer.set_value(std::move(r)); }));
    ASSERT_EQ(answered.wait_for(10s), std::future_status::ready) << name;
    EXPECT_EQ(answered.get().error(), "disk on fire") << name;
  }
}

}  // namespace
}  // namespace dunra
