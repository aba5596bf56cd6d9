#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <sstream>

#include "fakes/fake_http_server.h"
#include "core/dispatch.h"
#include "core/stores.h"
#include "fakes/test_app.h"
#include "fakes/unwritable_home.h"
#include "test_env.h"

namespace dunra {
namespace {

class StoreCommands : public ::testing::Test {
 protected:
  StoreCommands() { register_core_commands(table); }
  CommandReply call(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
    return t.invoke(table, name, std::move(args));
  }
  void sign_in(const std::string& token) {
    t.state().config->value.auth_token = token;
    t.state().config->value.backend_url = server.base_url() + "//";
  }
  TestApp t;
  CommandTable table;
  FakeHttpServer server;
};

// Each list as its compact text, which the page parses itself.
TEST_F(StoreCommands, ListsReplyInFieldOrderAndEmptyAsEmptyArrays) {
  for (const char* name : {"get_dictionary", "get_snippets", "get_history"}) EXPECT_EQ(*call(name), "[]") << name;
  t.state().dictionary->value = {{"a", "b"}};
  t.state().snippets->value = {{"adr", "Praha 1"}};
  t.state().history->value = {{"h2", "nové", 20}, {"h1", "staré", 10}};
  EXPECT_EQ(*call("get_dictionary"), R"([{"from":"a","to":"b"}])");
  EXPECT_EQ(*call("get_snippets"), R"([{"trigger":"adr","expansion":"Praha 1"}])");
  EXPECT_EQ(*call("get_history"), R"([{"id":"h2","text":"nové","ts":20},{"id":"h1","text":"staré","ts":10}])");
}

TEST_F(StoreCommands, SaveDictionaryWritesAndPushesWhenSignedIn) {
  sign_in("tok");
  server.on("/api/dunra/dictionary", FakeHttpReply::json(200, "{}"));
  nlohmann::json list = {{{"from", "b"}, {"to", "B"}}, {{"to", "only"}}, {{"from", "b"}, {"to", "B"}}};
  EXPECT_EQ(*call("save_dictionary", {{"entries", list.dump()}}), nullptr);
  std::vector<DictEntry> expected{{"b", "B"}, {"", "only"}, {"b", "B"}};
  EXPECT_EQ(t.state().dictionary->value, expected);
  EXPECT_EQ(read_dictionary_file(t.state().dictionary_path), expected);

  ASSERT_TRUE(server.wait_for_requests(1));
  auto request = server.requests().at(0);
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.header("authorization"), "Bearer tok");
  EXPECT_EQ(nlohmann::json::parse(request.body),
            nlohmann::json::parse(R"({"pairs":[{"from":"b","to":"B"},{"from":"","to":"only"},{"from":"b","to":"B"}]})"));

  EXPECT_EQ(*call("save_dictionary", {{"entries", "[]"}}), nullptr);  // empty: still pushed
  EXPECT_EQ(read_text(t.state().dictionary_path), "[]");
  ASSERT_TRUE(server.wait_for_requests(2));
  EXPECT_EQ(nlohmann::json::parse(server.requests().at(1).body), nlohmann::json::parse(R"({"pairs":[]})"));
}

TEST_F(StoreCommands, SaveSnippetsPushesOnlyWhenSignedIn) {
  nlohmann::json list = {{{"trigger", "adr"}, {"expansion", "Praha 1"}}};
  for (const char* token : {"", " \t "}) {
    t.state().config->value.auth_token = token;
    EXPECT_EQ(*call("save_snippets", {{"entries", list.dump()}}), nullptr);
  }
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(read_snippets_file(t.state().snippets_path), (std::vector<Snippet>{{"adr", "Praha 1"}}));

  sign_in("tok");
  server.on("/api/dunra/snippets", FakeHttpReply::json(500, "nope"));  // the outcome is never seen
  EXPECT_EQ(*call("save_snippets", {{"entries", list.dump()}}), nullptr);
  ASSERT_TRUE(server.wait_for_requests(1));
  auto request = server.requests().at(0);
  EXPECT_EQ(request.path, "/api/dunra/snippets");
  EXPECT_EQ(request.header("authorization"), "Bearer tok");
  EXPECT_EQ(request.body, R"({"items":[{"expansion":"Praha 1","trigger":"adr"}]})");
}

TEST_F(StoreCommands, SaveDictionaryStartsNoPushWhenSignedOut) {
  EXPECT_EQ(*call("save_dictionary", {{"entries", "[]"}}), nullptr);
  EXPECT_TRUE(server.requests().empty());
}

// The entries come as the page's JSON text; anything else, or a text that is no list, is refused
// and changes nothing.
TEST_F(StoreCommands, SavedEntriesMustBeTheirJsonText) {
  t.state().dictionary->value = {{"a", "b"}};
  for (const nlohmann::json& entries : {nlohmann::json::array(), nlohmann::json("[{\"from\": 1}]"), nlohmann::json("[")}) {
    SCOPED_TRACE(entries.dump());
    auto saved = call("save_dictionary", {{"entries", entries}});
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().starts_with("invalid args `entries` for command `save_dictionary`: ")) << saved.error();
    EXPECT_EQ(t.state().dictionary->value, (std::vector<DictEntry>{{"a", "b"}}));
  }
}

// The list commands run off the main thread, one after another in the order they were called.
TEST_F(StoreCommands, ListCommandsRunOffTheMainThreadInCallOrder) {
  std::vector<std::string> replies;
  std::mutex mutex;
  for (int i = 0; i < 20; ++i) {
    nlohmann::json list = {{{"from", "x"}, {"to", std::to_string(i)}}};
    ASSERT_TRUE(dispatch_command(t.app, table, "save_dictionary", {{"entries", list.dump()}}, [&](CommandReply) {}));
    ASSERT_TRUE(dispatch_command(t.app, table, "get_dictionary", nlohmann::json::object(), [&, i](CommandReply r) {
      std::lock_guard lock(mutex);
      replies.push_back(r ? r->get<std::string>() : r.error());
    }));
  }
  t.runtime.drain();
  ASSERT_EQ(replies.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(replies[i], R"([{"from":"x","to":")" + std::to_string(i) + R"("}])") << i;
  EXPECT_EQ(t.state().dictionary->value, (std::vector<DictEntry>{{"x", "19"}}));
}

TEST_F(StoreCommands, UpdateHistoryChangesTheFirstEntryWithTheId) {
  t.state().history->value = {{"h2", "newer", 20}, {"h1", "x", 15}, {"h2", "older", 10}};
  EXPECT_EQ(*call("update_history", {{"id", "h2"}, {"text", ""}}), true);
  std::vector<HistEntry> expected{{"h2", "", 20}, {"h1", "x", 15}, {"h2", "older", 10}};
  EXPECT_EQ(t.state().history->value, expected);
  EXPECT_EQ(read_history_file(t.state().history_path), expected);

  std::filesystem::remove(t.state().history_path);
  EXPECT_EQ(*call("update_history", {{"id", "H2"}, {"text", "y"}}), false);
  EXPECT_FALSE(std::filesystem::exists(t.state().history_path));
}

TEST_F(StoreCommands, DeleteHistoryRemovesEveryEntryWithTheId) {
  EXPECT_EQ(*call("delete_history", {{"id", "h2"}}), false);  // empty history
  EXPECT_FALSE(std::filesystem::exists(t.state().history_path));

  t.state().history->value = {{"h2", "a", 20}, {"h1", "b", 15}, {"h2", "c", 10}};
  EXPECT_EQ(*call("delete_history", {{"id", "h2"}}), true);
  EXPECT_EQ(read_history_file(t.state().history_path), (std::vector<HistEntry>{{"h1", "b", 15}}));
  std::filesystem::remove(t.state().history_path);
  EXPECT_EQ(*call("delete_history", {{"id", "h2"}}), false);
  EXPECT_FALSE(std::filesystem::exists(t.state().history_path));
}

TEST_F(StoreCommands, ClearHistoryAlwaysWritesAndKeepsTheLastText) {
  t.state().last_text->value = "poslední";
  EXPECT_EQ(*call("clear_history"), nullptr);
  EXPECT_EQ(read_text(t.state().history_path), "[]");
  t.state().history->value = {{"h1", "b", 15}};
  EXPECT_EQ(*call("clear_history"), nullptr);
  EXPECT_TRUE(t.state().history->value.empty());
  EXPECT_EQ(read_text(t.state().history_path), "[]");
  EXPECT_EQ(t.state().last_text->value, "poslední");
}

TEST_F(StoreCommands, FailedCountCountsTheSavedRecordings) {
  EXPECT_EQ(*call("failed_count"), 0);
  std::filesystem::create_directories(t.data_dir() / "failed");
  for (const char* name : {"1700000000.wav", "1700000001.wav", "notes.txt", "x.WAV"}) {
    std::ofstream(t.data_dir() / "failed" / name) << "x";
  }
  EXPECT_EQ(*call("failed_count"), 2);
}

// What the pages read after a failed write is what the files hold: the change is undone, and a
// dictionary that was not written is not pushed either.
TEST_F(StoreCommands, AFailedWriteIsTheAnswerAndTheChangeIsUndone) {
  sign_in("tok");
  server.on("/api/dunra/dictionary", FakeHttpReply::json(200, "{}"));
  const std::vector<HistEntry> history{{"h3", "a", 30}, {"h2", "b", 20}, {"h1", "c", 10}};
  t.state().history->value = history;
  t.state().dictionary->value = {{"x", "y"}};
  t.state().snippets->value = {{"s", "t"}};
  block_data_dir(t.home.path());

  auto dictionary = call("save_dictionary", {{"entries", R"([{"from": "a", "to": "b"}])"}});
  ASSERT_FALSE(dictionary.has_value());
  EXPECT_TRUE(dictionary.error().starts_with("Slovník se nepodařilo uložit: ")) << dictionary.error();
  EXPECT_EQ(t.state().dictionary->value, (std::vector<DictEntry>{{"x", "y"}}));
  EXPECT_FALSE(call("save_snippets", {{"entries", "[]"}}).has_value());
  EXPECT_EQ(t.state().snippets->value, (std::vector<Snippet>{{"s", "t"}}));

  struct Case {
    const char* command;
    nlohmann::json args;
  };
  const Case cases[] = {
      {"update_history", {{"id", "h2"}, {"text", "z"}}},
      {"delete_history", {{"id", "h2"}}},
      {"delete_history", {{"id", "h3"}}},
      {"delete_history", {{"id", "h1"}}},
      {"clear_history", nlohmann::json::object()},
  };
  for (const auto& c : cases) {
    auto reply = call(c.command, c.args);
    ASSERT_FALSE(reply.has_value()) << c.command << " " << c.args;
    EXPECT_TRUE(reply.error().starts_with("Historii se nepodařilo uložit: ")) << reply.error();
    EXPECT_EQ(t.state().history->value, history) << c.command << " " << c.args;
  }
  EXPECT_EQ(server.requests().size(), 0u);
}

TEST_F(StoreCommands, GetStatsCountsTheHistoryAndDictionaryAtTheClocksTime) {
  EXPECT_EQ(call("get_stats")->dump(),
            R"({"avg_wpm":0,"day_streak":0,"dictations":0,"dictations_month":0,"last":null,"terms":0,"words":0,"words_month":0})");
  std::int64_t now = t.clock.unix_seconds();
  t.state().history->value = {{"h3", "jedna dva tři čtyři pět", now}, {"h2", "a b", now - 86400}, {"h1", "old", now - 2'592'001}};
  t.state().dictionary->value = {{"a", "b"}, {"c", "d"}};
  auto stats = *call("get_stats");
  EXPECT_EQ(stats["dictations"], 3);
  EXPECT_EQ(stats["dictations_month"], 2);
  EXPECT_EQ(stats["words"], 8);
  EXPECT_EQ(stats["words_month"], 7);
  EXPECT_EQ(stats["day_streak"], 2);
  EXPECT_EQ(stats["last"], "jedna dva tři čtyři pět");
  EXPECT_EQ(stats["terms"], 2);
}

}  // namespace
}  // namespace dunra
