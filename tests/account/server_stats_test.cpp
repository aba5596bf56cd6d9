#include "account/server_stats.h"

#include "account_fixture.h"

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

TEST_F(ServerStats, AGoodReplyIsCachedWholeWrittenAndReturned) {
  sign_in("tok");
  server.on("/api/dunra/stats", FakeHttpReply::json(200, R"({"total_words":null,"total_seconds":12.5,"x":[1]})"));
  auto reply = call("fetch_server_stats");
  auto expected = nlohmann::json::parse(R"({"total_words":null,"total_seconds":12.5,"x":[1]})");
  EXPECT_EQ(nlohmann::json(*reply), expected);
  EXPECT_EQ(config().last_server_stats, expected);
  EXPECT_EQ(config_file()["last_server_stats"], expected);
  auto request = server.requests().at(0);
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.target, "/api/dunra/stats");
  EXPECT_EQ(request.header("authorization"), "Bearer tok");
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
  ASSERT_TRUE(start("auth_logout", nlohmann::json::object())->wait());  // answers at once: a main command
  server.release_held();
  ASSERT_TRUE(pending->wait());
  EXPECT_EQ(config().last_server_stats, nullptr);
}

}  // namespace
}  // namespace dunra
