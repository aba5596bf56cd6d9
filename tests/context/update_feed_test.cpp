// The update feed against a loopback HTTPS server with a CA made at test time.
#include "context/updater/update_feed.h"

#include <gtest/gtest.h>

#include "context/updater/updater_settings.h"
#include "fakes/fake_http_server.h"
#include "fakes/test_certificates.h"
#include "test_env.h"

namespace dunra {
namespace {

using namespace std::chrono_literals;

const FeedTarget kTarget{"linux", "x86_64", "0.6.6"};
constexpr const char* kPath = "/api/dunra/update/linux/x86_64/0.6.6";

std::string release_json(const std::string& version, const std::string& platforms) {
  return R"({"version":")" + version + R"(","notes":"Opravy","pub_date":"2025-01-02T03:04:05Z",)" + platforms + "}";
}

TEST(UpdateFeed, FillsThePlaceholdersRawAndPercentEncoded) {
  EXPECT_EQ(fill_endpoint("https://h/api/dunra/update/{{target}}/{{arch}}/{{current_version}}", kTarget),
            std::string("https://h") + kPath);
  EXPECT_EQ(fill_endpoint("https://h/u/%7B%7Btarget%7D%7D-%7B%7Barch%7D%7D?v=%7B%7Bcurrent_version%7D%7D&{{bundle_type}}",
                          kTarget),
            "https://h/u/linux-x86_64?v=0.6.6&{{bundle_type}}");
  FeedTarget here = this_build_target("0.6.6");
  EXPECT_EQ(here.target, "linux");
  EXPECT_TRUE(here.arch == "x86_64" || here.arch == "aarch64") << here.arch;
}

TEST(UpdateFeed, TheBaseAddressComesFromTheEnvironmentWhenSet) {
  {
    ScopedEnv unset("DUNRA_UPDATE_URL", std::nullopt);
    auto settings = updater_settings();
    EXPECT_EQ(settings.endpoints,
              (std::vector<std::string>{"https://api.dunra.app/api/dunra/update/{{target}}/{{arch}}/{{current_version}}"}));
    EXPECT_EQ(settings.pubkey.size(), 152u);
    EXPECT_TRUE(settings.active);
    EXPECT_FALSE(settings.dialog);
  }
  ScopedEnv set("DUNRA_UPDATE_URL", "https://127.0.0.1:8443/");
  EXPECT_EQ(updater_settings().endpoints.at(0), "https://127.0.0.1:8443/api/dunra/update/{{target}}/{{arch}}/{{current_version}}");
}

TEST(UpdateFeed, ReadsTheReleaseForThisPlatform) {
  struct Case {
    std::string name;
    http::Response reply;
    std::optional<std::string> url;  // the release's archive; nullopt: no update
    std::string error;               // when the check fails
  };
  auto ok = [](std::string body) { return http::Response{200, {}, std::move(body)}; };
  const Case cases[] = {
      {"204", {204, {}, ""}, std::nullopt, ""},
      {"app key first", ok(release_json("0.7.0", R"("platforms":{"linux-x86_64":{"url":"https://a/2","signature":"s"},"linux-x86_64-app":{"url":"https://a/1","signature":"s"}})")), "https://a/1", ""},
      {"plain key", ok(release_json("0.7.0", R"("platforms":{"darwin-x86_64":{"url":"https://a/0","signature":"s"},"linux-x86_64":{"url":"https://a/2","signature":"s"}})")), "https://a/2", ""},
      {"top level", ok(R"({"version":"0.7.0","url":"https://a/3","signature":"s"})"), "https://a/3", ""},
      {"no platform", ok(release_json("0.7.0", R"("platforms":{"darwin-x86_64":{"url":"https://a/0","signature":"s"}})")), std::nullopt,
       "the update feed's reply is not a valid release: the release has no download for linux-x86_64"},
      {"no url", ok(release_json("0.7.0", R"("platforms":{"linux-x86_64":{"signature":"s"}})")), std::nullopt,
       "the update feed's reply is not a valid release: the release's download for linux-x86_64 has no `url`"},
      {"no signature", ok(R"({"version":"0.7.0","url":"https://a/3"})"), std::nullopt,
       "the update feed's reply is not a valid release: the release's download for linux-x86_64 has no `signature`"},
      {"no version", ok(R"({"url":"https://a/3","signature":"s"})"), std::nullopt,
       "the update feed's reply is not a valid release: the release has no text `version`"},
      {"bad version", ok(R"({"version":"seven","url":"https://a/3","signature":"s"})"), std::nullopt,
       "the update feed's reply is not a valid release: invalid semantic version \"seven\""},
      {"bad JSON", ok("{\"version\":"), std::nullopt, "the update feed's reply is not JSON: "},
      {"repeated member", ok(R"({"version":"0.7.0","version":"0.8.0","url":"u","signature":"s"})"), std::nullopt,
       "the update feed's reply is not JSON: "},
      {"500", {500, {}, "{}"}, std::nullopt, "the update feed answered 500 Internal Server Error"},
      {"302", {302, {}, ""}, std::nullopt, "the update feed answered 302 Found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto release = read_feed_reply(c.reply, kTarget);
    if (!c.error.empty()) {
      ASSERT_FALSE(release);
      EXPECT_TRUE(release.error().starts_with(c.error)) << release.error();
      continue;
    }
    ASSERT_TRUE(release) << release.error();
    ASSERT_EQ(release->has_value(), c.url.has_value());
    if (c.url) {
      EXPECT_EQ((*release)->url, *c.url);
    }
  }
  auto full = read_feed_reply(ok(release_json("0.7.0", R"("url":"https://a","signature":"c2ln")")), kTarget);
  ASSERT_TRUE(full && *full);
  EXPECT_EQ((*full)->version, "0.7.0");
  EXPECT_EQ((*full)->notes, "Opravy");
  EXPECT_EQ((*full)->pub_date, "2025-01-02T03:04:05Z");
  EXPECT_EQ((*full)->signature, "c2ln");
}

class UpdateFeedServer : public ::testing::Test {
 protected:
  Result<std::optional<Release>> check() {
    auto client = *http::Client::make({"dunra-updater/0.6.6", 5s, 5s});
    return check_feed(client, {server_.base_url() + "/api/dunra/update/{{target}}/{{arch}}/{{current_version}}"},
                      kTarget);
  }
  TempDir dir_;
  TestCertificates certificates_ = make_test_certificates(dir_.path());
  FakeHttpServer server_{certificates_};
  TrustedCa trusted_{certificates_.ca_file};
};

TEST_F(UpdateFeedServer, OffersOnlyNewerReleases) {
  for (auto [version, offered] : {std::pair{"0.7.0", true}, {"0.6.10", true}, {"0.6.7-rc.1", true}, {"0.6.6", false},
                                  {"0.6.5", false}, {"0.6.6-rc.1", false}, {"0.6.6+b2", false}}) {
    SCOPED_TRACE(version);
    server_.on(kPath, FakeHttpReply::json(200, release_json(version, R"("url":"https://a","signature":"s")")));
    auto release = check();
    ASSERT_TRUE(release) << release.error();
    EXPECT_EQ(release->has_value(), offered);
  }
  auto request = server_.requests().at(0);
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.header("accept"), "application/json");
  EXPECT_EQ(request.header("user-agent"), "dunra-updater/0.6.6");
}

TEST_F(UpdateFeedServer, FailuresOfTheCallFailTheCheck) {
  server_.on(kPath, FakeHttpReply::json(503, "{}"));
  auto status = check();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "the update feed answered 503 Service Unavailable");

  server_.on(kPath, FakeHttpReply::close());
  auto closed = check();
  ASSERT_FALSE(closed);
  EXPECT_TRUE(closed.error().starts_with("the update check failed: ")) << closed.error();

  server_.on(kPath, FakeHttpReply::json(204, ""));
  auto none = check();
  ASSERT_TRUE(none) << none.error();
  EXPECT_FALSE(*none);

  auto client = *http::Client::make({"dunra-updater/0.6.6", 5s, 5s});
  auto plain = check_feed(client, {"http://127.0.0.1:9/u"}, kTarget);
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error(), "the update feed must be an https address: http://127.0.0.1:9/u");
}

}  // namespace
}  // namespace dunra
