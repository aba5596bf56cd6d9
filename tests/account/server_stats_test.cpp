#include "account/server_stats.h"

#include "account_fixture.h"
#include "core/settings_file.h"
#include "support/read_file.h"

namespace dunra {
namespace {

using ServerStats = AccountTest;

constexpr const char* kFallbackLine = "stats: server fetch selhal — používám cache";

int fallback_lines(const std::filesystem::path& data_dir) {
  std::ifstream in(data_dir / "dunra-log.txt");
  int count = 0;
  for (std::string line; std::getline(in, line);) count += line.find(kFallbackLine) != std::string::npos;
  return count;
}

TEST_F(ServerStats, SignedOutRepliesNullAndSendsNothingEvenWithACache) {
  config().last_server_stats = {{"total_words", 9}};
  for (const char* token : {"", "  "}) {
    sign_in(token);
    EXPECT_EQ(*call("fetch_server_stats"), nullptr);
  }
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(fallback_lines(t.data_dir()), 0);
}

TEST_F(ServerStats, AGoodReplyIsSentWithTheTokenAndItsTotalsCachedWrittenAndReturned) {
  sign_in("tok");
  server.on("/api/dunra/stats", FakeHttpReply::json(200, R"({"total_words":null,"total_seconds":12.5,"x":[1]})"));
  auto reply = call("fetch_server_stats");
  auto expected = nlohmann::json::parse(R"({"total_words":null,"total_seconds":12.5})");
  EXPECT_EQ(nlohmann::json(*reply), expected);
  EXPECT_EQ(config().last_server_stats, expected);
  EXPECT_EQ(config_file()["last_server_stats"], expected);
  auto request = server.requests().at(0);
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.target, "/api/dunra/stats");
  EXPECT_EQ(request.header("authorization"), "Bearer tok");
}

std::string nested(std::string_view inner, int depth) {
  std::string text(inner);
  for (int level = 0; level < depth; ++level) text = "[" + text + "]";
  return text;
}

// Only the totals the home section reads are kept, each as a number: a reply nested to the
// reader's limit once made config.json unreadable, and the next start ran on defaults.
TEST_F(ServerStats, OnlyTheKnownTotalsAreKeptAsNumbersAndTheFileReadsBack) {
  struct Case {
    std::string body;
    const char* kept;
  };
  const std::vector<Case> cases = {
      {R"({"total_words":5,"total_dictations":2,"total_seconds":61})",
       R"({"total_words":5,"total_dictations":2,"total_seconds":61})"},
      {R"({"total_words":"5","total_dictations":[2],"total_seconds":{"s":1},"more":true})", R"({"total_words":null})"},
      {R"({"total_seconds":0.5,"total_words":-3})", R"({"total_words":-3,"total_seconds":0.5})"},
      {R"({"total_words":)" + nested("1", 127) + "}", R"({"total_words":null})"},
      {R"({"total_words":1,"x":)" + nested("", 127) + "}", R"({"total_words":1})"},
  };
  sign_in("tok");
  config().hotkey = "F9";
  for (const auto& c : cases) {
    server.on("/api/dunra/stats", FakeHttpReply::json(200, c.body));
    const auto kept = nlohmann::json::parse(c.kept);
    EXPECT_EQ(nlohmann::json(*call("fetch_server_stats")), kept) << c.kept;
    EXPECT_EQ(config().last_server_stats, kept);
    auto file = read_file(t.state().config_path);
    ASSERT_TRUE(file);
    auto read = parse_config_text(*file);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->last_server_stats, kept);
    EXPECT_EQ(read->hotkey, "F9");
  }
}

TEST_F(ServerStats, AnyOtherOutcomeLogsOnceAndRepliesTheCache) {
  sign_in("tok");
  const nlohmann::json cache = {{"total_words", 3}};
  const std::vector<FakeHttpReply> failures = {
      FakeHttpReply::json(200, R"({"total_dictations":4})"), FakeHttpReply::json(200, "[]"),
      FakeHttpReply::json(503, R"({"total_words":100})"), FakeHttpReply::text(200, "<html>"),
      FakeHttpReply::close()};
  int expected_lines = 0;
  for (const auto& failure : failures) {
    config().last_server_stats = cache;
    server.on("/api/dunra/stats", failure);
    EXPECT_EQ(nlohmann::json(*call("fetch_server_stats")), cache) << failure.body;
    EXPECT_EQ(config().last_server_stats, cache);
    EXPECT_EQ(fallback_lines(t.data_dir()), ++expected_lines);
  }
  EXPECT_FALSE(std::filesystem::exists(t.state().config_path));

  config().last_server_stats = nullptr;  // nothing cached yet
  EXPECT_EQ(*call("fetch_server_stats"), nullptr);
}

TEST_F(ServerStats, FiguresThatArriveAfterASignOutAreNotCached) {
  sign_in("tok");
  server.on("/api/dunra/stats", FakeHttpReply::held(FakeHttpReply::json(200, R"({"total_words":7})")));
  auto pending = start("fetch_server_stats", nlohmann::json::object());
  ASSERT_TRUE(server.wait_for_held());
  ASSERT_TRUE(start("auth_logout", nlohmann::json::object())->wait());  // beside the held fetch
  server.release_held();
  ASSERT_TRUE(pending->wait());
  EXPECT_EQ(config().last_server_stats, nullptr);
}

}  // namespace
}  // namespace dunra
