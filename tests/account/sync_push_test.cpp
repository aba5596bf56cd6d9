#include "account/sync_push.h"

#include "account_fixture.h"

namespace dunra {
namespace {

using SyncPush = AccountTest;

TEST_F(SyncPush, PushesOfOneListGoOneAtATimeAndAnOlderListNeverLandsAfterANewerOne) {
  sign_in("tok");
  server.on("/api/dunra/dictionary", std::vector{FakeHttpReply::held(FakeHttpReply::json(200, "{}")),
                                                 FakeHttpReply::json(500, "{}")});
  auto save = [&](const std::string& to) {
    ASSERT_TRUE(start("save_dictionary", {{"entries", nlohmann::json{{{"from", "a"}, {"to", to}}}.dump()}})->wait());
  };
  save("1");
  ASSERT_TRUE(server.wait_for_held());
  save("2");
  save("3");
  server.release_held();
  t.runtime.drain();

  std::vector<std::string> bodies;
  for (const auto& r : server.requests("POST", "/api/dunra/dictionary")) bodies.push_back(r.body);
  EXPECT_EQ(bodies, (std::vector<std::string>{R"({"pairs":[{"from":"a","to":"1"}]})",
                                              R"({"pairs":[{"from":"a","to":"3"}]})"}));

  save("4");  // the queue is free again
  t.runtime.drain();
  EXPECT_EQ(server.requests("POST", "/api/dunra/dictionary").back().body, R"({"pairs":[{"from":"a","to":"4"}]})");
}

TEST_F(SyncPush, SignedOutNothingIsQueued) {
  for (const char* token : {"", " \u00a0"}) {
    sign_in(token);
    sync_dictionary(t.app);
    sync_snippets(t.app);
  }
  EXPECT_EQ(t.runtime.spawned(), 0);
}

}  // namespace
}  // namespace dunra
