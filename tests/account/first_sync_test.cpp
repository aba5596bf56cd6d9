#include "account/first_sync.h"

#include <fmt/format.h>

#include "account/list_merge.h"
#include "account_fixture.h"
#include "core/stores.h"
#include "fakes/lock_watch.h"

namespace dunra {
namespace {

TEST(ListMerge, AddsOnlyExactPairsNotYetHeldInTheServersOrder) {
  struct Case {
    std::vector<DictEntry> local, server, added;
  };
  const std::vector<Case> cases = {
      {{{"a", "b"}}, {{"a", "b"}, {"A", "b"}, {"a", "b"}, {"c", "d"}}, {{"A", "b"}, {"c", "d"}}},
      {{{"a", "b"}, {"a", "b"}}, {{"x", "y"}, {"x", "y"}}, {{"x", "y"}}},  // local duplicates are not the service's
      {{}, {{"", "b"}, {" a", "b"}, {"a", "b"}}, {{"", "b"}, {" a", "b"}, {"a", "b"}}},  // nothing trimmed
      {{{"ab", ""}}, {{"a", "b"}, {"", "ab"}}, {{"a", "b"}, {"", "ab"}}},  // the pair, not the joined texts
      {{{"a", "b"}}, {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(entries_not_in(c.local, c.server), c.added);
  const std::vector<Snippet> snippets{{"sig", "S"}}, server{{"sig", "S"}, {"sig", "s"}};
  EXPECT_EQ(entries_not_in(snippets, server), std::vector<Snippet>{server[1]});
}

TEST(StatsSeed, CountsWordsEntriesAndSpeakingTime) {
  auto seed_of = [](std::vector<std::string> texts) {
    std::vector<HistEntry> history;
    for (auto& text : texts) history.push_back({"h", std::move(text), 0});
    auto seed = StatsSeed::of(history);
    return std::tuple{seed.words, seed.seconds, seed.dictations};
  };
  EXPECT_EQ(seed_of({"dvě slova", "   ", "tři slova\u2003zde"}), std::tuple(5u, 2u, 3u));
  EXPECT_EQ(seed_of({"jedno"}), std::tuple(1u, 0u, 1u));
  EXPECT_EQ(seed_of({"dvě slova"}), std::tuple(2u, 1u, 1u));  // 0.8 rounds up
  EXPECT_EQ(seed_of({}), std::tuple(0u, 0u, 0u));
}

class FirstSync : public AccountTest {
 protected:
  FirstSync() {
    server.on("/auth/poll/s1", FakeHttpReply::json(200, poll_reply("verified", "a@b.cz", "tok")));
    server.on("GET", "/api/dunra/dictionary", FakeHttpReply::json(200, R"({"pairs":[["x","X"],{"from":"a","to":"b"}]})"));
    server.on("GET", "/api/dunra/snippets", FakeHttpReply::json(200, R"({"items":[{"trigger":"adr","expansion":"Praha"}]})"));
    t.state().history->value = {{"h1", "dvě slova", 1}, {"h2", "tři slova zde", 2}};
    t.state().dictionary->value = {{"a", "b"}};
    t.state().snippets->value = {{"sig", "S pozdravem"}};
  }
  CommandReply poll(const std::string& session = "s1") { return call("auth_poll", {{"sessionId", session}}); }
};

TEST_F(FirstSync, SeedsOncePullsMergesSavesAnnouncesAndPushesBack) {
  ASSERT_TRUE(poll());

  auto seeds = server.requests("POST", "/api/dunra/stats/seed");
  ASSERT_EQ(seeds.size(), 1u);
  EXPECT_EQ(seeds[0].body, R"({"dictations":2,"seconds":2,"words":5})");
  EXPECT_TRUE(config().stats_seeded);
  EXPECT_EQ(config_file()["stats_seeded"], true);

  const std::vector<DictEntry> dictionary{{"a", "b"}, {"x", "X"}};
  const std::vector<Snippet> snippets{{"sig", "S pozdravem"}, {"adr", "Praha"}};
  EXPECT_EQ(t.state().dictionary->value, dictionary);
  EXPECT_EQ(read_dictionary_file(t.state().dictionary_path), dictionary);
  EXPECT_EQ(t.state().snippets->value, snippets);
  EXPECT_EQ(read_snippets_file(t.state().snippets_path), snippets);

  auto events = t.shell.events();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[1].payload.dump(), R"([{"from":"a","to":"b"},{"from":"x","to":"X"}])");
  EXPECT_EQ(events[2].payload.dump(), R"([{"trigger":"sig","expansion":"S pozdravem"},{"trigger":"adr","expansion":"Praha"}])");
  EXPECT_EQ(events[3].name, "dunra://stats-synced");
  EXPECT_EQ(events[3].payload, nullptr);

  auto dictionary_push = server.requests("POST", "/api/dunra/dictionary");
  ASSERT_EQ(dictionary_push.size(), 1u);
  EXPECT_EQ(dictionary_push[0].body, R"({"pairs":[{"from":"a","to":"b"},{"from":"x","to":"X"}]})");
  auto snippets_push = server.requests("POST", "/api/dunra/snippets");
  ASSERT_EQ(snippets_push.size(), 1u);
  EXPECT_EQ(snippets_push[0].body, R"({"items":[{"expansion":"S pozdravem","trigger":"sig"},{"expansion":"Praha","trigger":"adr"}]})");
  for (const auto& r : server.requests()) {
    if (r.path != "/auth/poll/s1") {
      EXPECT_EQ(r.header("authorization"), "Bearer tok") << r.path;
    }
  }

  server.on("/auth/poll/s2", FakeHttpReply::json(200, poll_reply("verified", "c@d.cz", "tok2")));
  ASSERT_TRUE(poll("s2"));  // a later sign-in, also as someone else: no second seed
  EXPECT_EQ(server.requests("POST", "/api/dunra/stats/seed").size(), 1u);
  EXPECT_EQ(server.requests().at(7).path, "/api/dunra/dictionary");  // right after the poll
}

TEST_F(FirstSync, APullWithoutAReadableListLeavesThatListAloneOnBothSides) {
  const std::vector<FakeHttpReply> pulls = {
      FakeHttpReply::json(401, R"({"message":"unauthorized","pairs":[]})"),
      FakeHttpReply::json(500, R"({"pairs":[{"from":"x","to":"y"}]})"),
      FakeHttpReply::text(200, "<html>oops</html>"),
      FakeHttpReply::json(200, "{}"),
      FakeHttpReply::json(200, "[]"),
      FakeHttpReply::json(200, R"({"pairs":[{"from":"a","to":"b"},{"from":"only"}]})"),
      FakeHttpReply::close(),
  };
  config().stats_seeded = true;
  for (const auto& pull : pulls) {
    SCOPED_TRACE(pull.body);
    t.shell.clear();
    server.on("GET", "/api/dunra/dictionary", pull);
    std::size_t pushes_before = server.requests("POST", "/api/dunra/dictionary").size();
    ASSERT_TRUE(poll());
    EXPECT_EQ(t.state().dictionary->value, (std::vector<DictEntry>{{"a", "b"}}));
    EXPECT_FALSE(std::filesystem::exists(t.state().dictionary_path));
    EXPECT_EQ(server.requests("POST", "/api/dunra/dictionary").size(), pushes_before);
    EXPECT_EQ(t.shell.event_names(), (std::vector<std::string>{"dunra://auth", "dunra://snippets-synced",
                                                                "dunra://stats-synced"}));
  }
}

TEST_F(FirstSync, AnEditMadeDuringThePullIsKept) {
  config().stats_seeded = true;
  server.on("GET", "/api/dunra/dictionary", FakeHttpReply::held(FakeHttpReply::json(200, R"({"pairs":[["x","X"]]})")));
  auto pending = start("auth_poll", {{"sessionId", "s1"}});
  ASSERT_TRUE(server.wait_for_held());
  nlohmann::json edited = {{{"from", "a"}, {"to", "b"}}, {{"from", "new"}, {"to", "New"}}};
  ASSERT_TRUE(start("save_dictionary", {{"entries", edited.dump()}})->wait());
  server.release_held();
  ASSERT_TRUE(pending->wait());
  t.runtime.drain();

  const std::vector<DictEntry> merged{{"a", "b"}, {"new", "New"}, {"x", "X"}};
  EXPECT_EQ(t.state().dictionary->value, merged);
  EXPECT_EQ(read_dictionary_file(t.state().dictionary_path), merged);
  auto pushes = server.requests("POST", "/api/dunra/dictionary");
  ASSERT_FALSE(pushes.empty());
  EXPECT_EQ(pushes.back().body, R"({"pairs":[{"from":"a","to":"b"},{"from":"new","to":"New"},{"from":"x","to":"X"}]})");
}

TEST_F(FirstSync, ALargeListIsMergedAwayFromTheListsLock) {
  config().stats_seeded = true;
  std::vector<DictEntry> local;
  for (int i = 0; i < 300000; ++i) local.push_back({"l" + std::to_string(i), "L"});
  t.state().dictionary->value = local;
  // Every other pair of the service's list is held already.
  std::string pairs;
  for (int i = 0; i < 100000; ++i) pairs += fmt::format(R"({}["{}{}","L"])", i ? "," : "", i % 2 ? "l" : "s", i);
  server.on("GET", "/api/dunra/dictionary", FakeHttpReply::json(200, R"({"pairs":[)" + pairs + "]}"));

  LockWatch watch(t.state().dictionary->mutex);
  ASSERT_TRUE(poll());
  auto longest = watch.stop();
  t.runtime.drain();

  const auto& merged = t.state().dictionary->value;
  ASSERT_EQ(merged.size(), 350000u);
  EXPECT_EQ(merged[300000], (DictEntry{"s0", "L"}));
  EXPECT_EQ(merged.back(), (DictEntry{"s99998", "L"}));
  EXPECT_EQ(read_dictionary_file(t.state().dictionary_path).size(), 350000u);
  // A generous bound: an O(n) step under the lock takes milliseconds (some hundreds in the
  // sanitizer build on a loaded machine), the old search minutes.
  EXPECT_LT(longest, std::chrono::milliseconds(2000)) << longest.count() << " us";
}

// A list longer than any other answer of the service (110,000 entries of some 50 bytes).
TEST_F(FirstSync, AServiceListLongerThanOtherAnswersIsPulledWhole) {
  config().stats_seeded = true;
  nlohmann::json pairs = nlohmann::json::array();
  for (int i = 0; i < 110000; ++i) pairs.push_back({{"from", fmt::format("sluzba{}", i)}, {"to", fmt::format("Slovo služby číslo {}", i)}});
  std::string body = nlohmann::json{{"pairs", pairs}}.dump();
  ASSERT_GT(body.size(), http::kDefaultMaxBodyBytes);
  server.on("GET", "/api/dunra/dictionary", FakeHttpReply::json(200, body));

  ASSERT_TRUE(poll());
  t.runtime.drain();
  ASSERT_EQ(t.state().dictionary->value.size(), 110001u);
  EXPECT_EQ(t.state().dictionary->value.back(), (DictEntry{"sluzba109999", "Slovo služby číslo 109999"}));
}

TEST_F(FirstSync, OverlappingPollsOfOneSignInSynchroniseOnce) {
  server.on("POST", "/api/dunra/stats/seed", FakeHttpReply::held(FakeHttpReply::json(200, "{}")));
  auto first = start("auth_poll", {{"sessionId", "s1"}});
  ASSERT_TRUE(server.wait_for_held());
  auto second = start("auth_poll", {{"sessionId", "s1"}});
  auto second_reply = second->wait();
  ASSERT_TRUE(second_reply && *second_reply);
  EXPECT_EQ((**second_reply)["status"], "verified");
  server.release_held();
  ASSERT_TRUE(first->wait());
  t.runtime.drain();
  EXPECT_EQ(server.requests("POST", "/api/dunra/stats/seed").size(), 1u);
  EXPECT_EQ(server.requests("GET", "/api/dunra/dictionary").size(), 1u);
  EXPECT_EQ(t.shell.event_names().size(), 4u);
}

TEST_F(FirstSync, TheSeedIsClaimedBeforeItIsSentSoOverlappingSignInsSendItOnce) {
  server.on("/auth/poll/s2", FakeHttpReply::json(200, poll_reply("verified", "a@b.cz", "tok2")));
  server.on("POST", "/api/dunra/stats/seed", FakeHttpReply::held(FakeHttpReply::json(200, "{}")));
  auto first = start("auth_poll", {{"sessionId", "s1"}});
  ASSERT_TRUE(server.wait_for_held());
  ASSERT_TRUE(start("auth_poll", {{"sessionId", "s2"}})->wait());
  server.release_held();
  ASSERT_TRUE(first->wait());
  t.runtime.drain();
  EXPECT_EQ(server.requests("POST", "/api/dunra/stats/seed").size(), 1u);
}

TEST_F(FirstSync, AnAddressThatWouldCarryTheTokenInTheClearIsNotCalled) {
  sign_in("tok");
  config().backend_url = "http://example.com";
  sync_after_login(t.app);
  EXPECT_FALSE(config().stats_seeded);
  EXPECT_TRUE(t.shell.events().empty());
}

}  // namespace
}  // namespace dunra
