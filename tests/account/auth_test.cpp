#include "account/auth.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "account_fixture.h"
#include "core/http_client.h"
#include "core/save_config.h"
#include "core/settings_credentials.h"
#include "core/settings_file.h"

#include <algorithm>

namespace dunra {
namespace {

using Auth = AccountTest;

TEST_F(Auth, MagicLinkPostsTheEmailWithoutATokenAndRepliesTheSessionId) {
  sign_in("secret");  // never sent on a sign-in call
  server.on("/auth/magic-link", FakeHttpReply::json(200, R"({"session_id":"s-1","extra":true})"));
  EXPECT_EQ(*call("auth_request_magic_link", {{"email", " Jana@Example.cz "}}), "s-1");

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/auth/magic-link");  // "//" at the end of the base is dropped
  EXPECT_EQ(requests[0].body, R"({"email":" Jana@Example.cz "})");
  EXPECT_EQ(requests[0].header("content-type"), "application/json");
  EXPECT_EQ(requests[0].header("user-agent"), "Mozilla/5.0 (Windows NT 10.0; Win64; x64) Dunra/0.1");
  EXPECT_EQ(requests[0].header_count("authorization"), 0u);
}

TEST_F(Auth, SessionRepliesAndTheirErrorsForBothWaysOfSigningIn) {
  struct Case {
    FakeHttpReply reply;
    std::optional<std::string> session;  // nullopt: an error beginning with `error`
    std::string error;
  };
  const std::vector<Case> cases = {
      {FakeHttpReply::json(200, R"({"session_id":""})"), "", ""},
      {FakeHttpReply::json(201, R"({"session_id":"a b/c"})"), "a b/c", ""},
      {FakeHttpReply::json(200, R"({"session_id":42})"), std::nullopt, "chybí session_id"},
      {FakeHttpReply::json(200, "[]"), std::nullopt, "chybí session_id"},
      {FakeHttpReply::json(200, "{}"), std::nullopt, "chybí session_id"},
      {FakeHttpReply::json(500, R"({"message":"down"})"), std::nullopt, "{prefix}{\"message\":\"down\"}"},
      {FakeHttpReply::text(429, ""), std::nullopt, "{prefix}"},
      {FakeHttpReply::text(200, "<html>"), std::nullopt, "error decoding response body"},
      {FakeHttpReply::close(), std::nullopt, "Spojení se službou Dunra selhalo"},
  };
  for (const auto& [command, path, prefix] :
       {std::tuple{"auth_request_magic_link", "/auth/magic-link", "Odeslání odkazu selhalo: "},
        std::tuple{"auth_google_start", "/auth/session", "Google login selhal: "}}) {
    for (const auto& c : cases) {
      server.on(path, c.reply);
      auto opened_before = t.desktop.opened().size();
      auto reply = call(command, {{"email", "a@b.cz"}});
      std::string error = c.error;
      if (auto at = error.find("{prefix}"); at != std::string::npos) error.replace(at, 8, prefix);
      SCOPED_TRACE(std::string(command) + " " + c.reply.body);
      if (c.session) {
        ASSERT_TRUE(reply) << reply.error();
        EXPECT_EQ(*reply, *c.session);
      } else {
        ASSERT_FALSE(reply);
        if (c.error.find("{prefix}") != std::string::npos || c.error == "chybí session_id") {
          EXPECT_EQ(reply.error(), error);
        } else {
          EXPECT_TRUE(reply.error().starts_with(error)) << reply.error();
        }
        EXPECT_EQ(t.desktop.opened().size(), opened_before);  // no session, no browser
      }
    }
  }
}

TEST_F(Auth, GoogleSignInOpensTheServicePageForTheSessionOnceItExists) {
  server.on("/auth/session", FakeHttpReply::json(200, R"({"session_id":"a b/c&d"})"));
  EXPECT_EQ(*call("auth_google_start"), "a b/c&d");
  auto request = server.requests().at(0);
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.body, "{}");
  EXPECT_EQ(request.header_count("authorization"), 0u);
  EXPECT_EQ(t.desktop.opened(), std::vector<std::string>{server.base_url() + "/auth/google?session_id=a%20b%2Fc%26d"});

  server.on("/auth/session", FakeHttpReply::json(200, R"({"session_id":""})"));
  EXPECT_EQ(*call("auth_google_start"), "");
  EXPECT_EQ(t.desktop.opened().back(), server.base_url() + "/auth/google?session_id=");
}

TEST_F(Auth, APollReadsTheReplyWhateverItsStatusAndOnlyExactVerifiedSignsIn) {
  struct Case {
    FakeHttpReply reply;
    std::string status, email;
  };
  const std::vector<Case> cases = {
      {FakeHttpReply::json(200, "{}"), "pending", ""},
      {FakeHttpReply::json(200, "[1]"), "pending", ""},
      {FakeHttpReply::json(200, R"({"status":7,"email":null})"), "pending", ""},
      {FakeHttpReply::json(404, R"({"status":"expired"})"), "expired", ""},
      {FakeHttpReply::json(500, R"({"status":"Verified","email":"a@b.cz","token":"t"})"), "Verified", "a@b.cz"},
  };
  for (const auto& c : cases) {
    server.on("/auth/poll/s1", c.reply);
    auto reply = call("auth_poll", {{"sessionId", "s1"}});
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(reply->dump(), nlohmann::ordered_json({{"status", c.status}, {"email", c.email}}).dump());
  }
  EXPECT_EQ(config().auth_token, "");
  EXPECT_TRUE(t.shell.events().empty());
  for (const auto& r : server.requests()) EXPECT_EQ(r.header_count("authorization"), 0u);

  server.on("/auth/poll/s1", FakeHttpReply::text(200, "<html>"));
  auto unreadable = call("auth_poll", {{"sessionId", "s1"}});
  ASSERT_FALSE(unreadable);
  EXPECT_TRUE(unreadable.error().starts_with("error decoding response body")) << unreadable.error();
}

TEST_F(Auth, TheSessionIdIsPercentEncodedInThePollAddress) {
  for (const char* path : {"/auth/poll/a/b?c", "/auth/poll/"}) server.on(path, FakeHttpReply::json(200, "{}"));
  ASSERT_TRUE(call("auth_poll", {{"sessionId", "a/b?c"}}));
  ASSERT_TRUE(call("auth_poll", {{"sessionId", ""}}));
  auto requests = server.requests();
  EXPECT_EQ(requests.at(0).method, "GET");
  EXPECT_EQ(requests.at(0).target, "/auth/poll/a%2Fb%3Fc");
  EXPECT_EQ(requests.at(1).target, "/auth/poll/");
}

TEST_F(Auth, AVerifiedPollStoresTheTokenInTheCredentialStoreAnnouncesItAndSynchronises) {
  server.on("/auth/poll/s1", FakeHttpReply::json(200, poll_reply("verified", "jana@example.cz", " tok-1")));
  server.on("GET", "/api/dunra/dictionary", FakeHttpReply::json(200, R"({"pairs":[]})"));
  server.on("GET", "/api/dunra/snippets", FakeHttpReply::json(200, R"({"items":[]})"));
  auto reply = call("auth_poll", {{"sessionId", "s1"}});
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(reply->dump(), R"({"status":"verified","email":"jana@example.cz"})");

  EXPECT_EQ(config().auth_token, " tok-1");  // stored and sent as the service gave it
  EXPECT_EQ(t.credentials.items.at("auth_token"), " tok-1");
  auto file = config_file();
  EXPECT_EQ(file["auth_token"], "");
  EXPECT_EQ(file["auth_email"], "jana@example.cz");
  EXPECT_EQ(file["auth_origin"], service_origin(server.base_url()));
  EXPECT_EQ(t.shell.event_names(), (std::vector<std::string>{"dunra://auth", "dunra://dictionary-synced",
                                                              "dunra://snippets-synced", "dunra://stats-synced"}));
  EXPECT_EQ(t.shell.events().at(0).payload, "jana@example.cz");
  EXPECT_EQ(server.requests("GET", "/api/dunra/dictionary").at(0).header("authorization"), "Bearer  tok-1");
  EXPECT_EQ(call("auth_status")->dump(), R"({"email":"jana@example.cz","logged_in":true})");
}

TEST_F(Auth, AVerifiedPollWithoutATokenDoesNotSignIn) {
  for (const char* token : {"", " \t\n"}) {
    t.shell.clear();
    server.on("/auth/poll/s1", FakeHttpReply::json(200, poll_reply("verified", "jana@example.cz", token)));
    auto reply = call("auth_poll", {{"sessionId", "s1"}});
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), kVerifiedWithoutToken);
    EXPECT_EQ(config().auth_token, "");
    EXPECT_EQ(config().auth_email, "");
    EXPECT_FALSE(std::filesystem::exists(t.state().config_path));
    EXPECT_TRUE(t.shell.events().empty());
  }
  EXPECT_EQ(server.requests().size(), 2u);  // the polls alone: no synchronisation
  EXPECT_EQ(call("auth_status")->dump(), R"({"email":"","logged_in":false})");
}

TEST_F(Auth, AVerifiedPollWhoseTokenCannotBeStoredFailsAndIsNotKept) {
  t.credentials.unwritable.insert("auth_token");
  server.on("/auth/poll/s1", FakeHttpReply::json(200, poll_reply("verified", "a@b.cz", "tok")));
  auto reply = call("auth_poll", {{"sessionId", "s1"}});
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, nlohmann::ordered_json({{"status", "not_stored"},
                                            {"email", "a@b.cz"},
                                            {"error", "Do správce hesel se nepodařilo uložit: přihlášení. (store refused the write)"}}));
  // Not signed in, in memory or in the file: a sign-in lost at the next start is not kept.
  EXPECT_EQ(config().auth_token, "");
  EXPECT_EQ(config().auth_email, "");
  EXPECT_EQ(config_file()["auth_email"], "");
  EXPECT_EQ(call("auth_status")->dump(), R"({"email":"","logged_in":false})");
  EXPECT_TRUE(t.shell.events().empty());
  EXPECT_EQ(server.requests().size(), 1u);
}

// The settings page may change the service's address: the token stays with the service that
// issued it. `other` records what reaches a second service on another origin.
TEST_F(Auth, AnAddressOfAnotherOriginSignsOutAndNeverGetsTheToken) {
  FakeHttpServer other;
  for (FakeHttpServer* s : {&server, &other}) s->on("/api/dunra/stats", FakeHttpReply::json(200, R"({"total_words":1})"));
  auto save_address = [&](const std::string& url) {
    nlohmann::json page = nlohmann::json::parse(call("get_config")->dump());  // as the page has it
    page["backend_url"] = url;
    page["auth_origin"] = service_origin(url);  // the core's own: a page cannot move the sign-in
    return call("save_config", {{"cfg", page}});
  };
  t.credentials.items["auth_token"] = "tok";
  load_credentials(config());
  config().auth_email = "a@b.cz";
  const std::string port = std::to_string(server.port());
  for (const std::string& same : {server.base_url() + "/", "HTTP://127.0.0.1:" + port, server.base_url() + "/v1"}) {
    ASSERT_TRUE(save_address(same)) << same;
    EXPECT_EQ(config().auth_token, "tok") << same;
  }
  auto names = t.shell.event_names();
  EXPECT_EQ(std::ranges::count(names, "dunra://auth"), 0);

  // Another port, then another name for the same host: neither is the service that issued it.
  for (const std::string& moved : {other.base_url(), "http://localhost:" + port}) {
    t.shell.clear();
    config().backend_url = server.base_url();
    config().auth_token = "tok";
    config().auth_email = "a@b.cz";
    config().last_server_stats = {{"total_words", 5}};
    ASSERT_TRUE(save_address(moved)) << moved;
    EXPECT_EQ(config().auth_token, "") << moved;
    EXPECT_EQ(config().auth_email, "") << moved;
    EXPECT_EQ(config().last_server_stats, nullptr) << moved;
    EXPECT_EQ(config().backend_url, moved);
    EXPECT_EQ(t.credentials.items.count("auth_token"), 0u) << moved;
    EXPECT_EQ(t.shell.event_names(), (std::vector<std::string>{"dunra://auth", "dunra://login-required",
                                                                "dunra://overlay-style", "dunra://config",
                                                                "dunra://ui-language"}))
        << moved;
    EXPECT_EQ(t.shell.events().at(0).payload, "") << moved;
    EXPECT_EQ(*call("fetch_server_stats"), nullptr) << moved;
    EXPECT_EQ(call("auth_status")->dump(), R"({"email":"","logged_in":false})");
  }
  for (const FakeHttpServer* s : {&server, &other}) {
    for (const auto& request : s->requests()) {
      EXPECT_FALSE(request.header("authorization")) << request.path << " got " << *request.header("authorization");
    }
  }
}

// A store that cannot give up the token (locked since the start) keeps it past the sign-out: the
// origin kept in the file still keeps it from the new service, now and at the next start.
TEST_F(Auth, ATokenTheStoreCouldNotRemoveNeverReachesTheNewAddress) {
  FakeHttpServer other;
  other.on("/api/dunra/stats", FakeHttpReply::json(200, R"({"total_words":1})"));
  t.credentials.items["auth_token"] = "tok";
  load_credentials(config());
  config().auth_email = "a@b.cz";
  t.credentials.locked = true;
  nlohmann::json page = nlohmann::json::parse(call("get_config")->dump());
  page["backend_url"] = other.base_url();

  auto saved = call("save_config", {{"cfg", page}});
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.error().find("přihlášení"), std::string::npos) << saved.error();
  EXPECT_EQ(config().backend_url, other.base_url());
  EXPECT_EQ(config().auth_token, "");
  EXPECT_EQ(t.credentials.items["auth_token"], "tok");
  EXPECT_EQ(config_file()["auth_origin"], service_origin(server.base_url()));
  EXPECT_EQ(*call("fetch_server_stats"), nullptr);

  t.credentials.locked = false;
  set_credential_store(&t.credentials);  // the next start
  Config next = load_config(t.state().config_path);
  EXPECT_EQ(next.auth_token, "");
  EXPECT_EQ(t.credentials.items.count("auth_token"), 0u);
  for (const auto& request : other.requests()) EXPECT_FALSE(request.header("authorization")) << request.path;
}

TEST_F(Auth, AVerifiedPollIsNotKeptWhenTheAddressMovedToAnotherOriginMeanwhile) {
  FakeHttpServer other;
  server.on("/auth/poll/s1", FakeHttpReply::held(FakeHttpReply::json(200, poll_reply("verified", "a@b.cz", "tok"))));
  auto poll = start("auth_poll", {{"sessionId", "s1"}});
  ASSERT_TRUE(server.wait_for_held());
  Config moved = config();
  moved.backend_url = other.base_url();
  ASSERT_TRUE(save_config(t.app, moved));
  server.release_held();
  auto reply = poll->wait();
  ASSERT_TRUE(reply);
  ASSERT_TRUE(*reply);
  // The page stops waiting and says why, as for any sign-in that could not be kept.
  EXPECT_EQ(**reply, nlohmann::ordered_json({{"status", "not_stored"}, {"email", "a@b.cz"}, {"error", kServiceMoved}}));
  EXPECT_EQ(config().auth_token, "");
  EXPECT_EQ(t.credentials.items.count("auth_token"), 0u);
  EXPECT_TRUE(other.requests().empty());
}

TEST_F(Auth, StatusTellsABlankTokenFromASignIn) {
  for (const auto& [token, signed_in] : {std::pair{"", false}, {"   ", false}, {"\u00a0", false}, {" t ", true}}) {
    config().auth_token = token;
    config().auth_email = "a@b.cz";
    EXPECT_EQ(*call("auth_status"), nlohmann::ordered_json({{"email", "a@b.cz"}, {"logged_in", signed_in}})) << token;
  }
}

TEST_F(Auth, LogoutForgetsTokenEmailAndCachedFiguresWritesAndAnnounces) {
  t.credentials.items["auth_token"] = "tok";
  load_credentials(config());  // as at start-up
  config().auth_email = "a@b.cz";
  config().last_server_stats = {{"total_words", 5}};
  EXPECT_EQ(*call("auth_logout"), nullptr);
  EXPECT_EQ(config().auth_token, "");
  EXPECT_EQ(config().auth_email, "");
  EXPECT_EQ(config().last_server_stats, nullptr);
  EXPECT_EQ(t.credentials.items.count("auth_token"), 0u);
  EXPECT_EQ(config_file()["last_server_stats"], nullptr);
  ASSERT_EQ(t.shell.events().size(), 1u);
  EXPECT_EQ(t.shell.events()[0].name, "dunra://auth");
  EXPECT_EQ(t.shell.events()[0].payload, "");

  EXPECT_EQ(*call("auth_logout"), nullptr);  // signed out already: written and announced again
  EXPECT_EQ(t.shell.events().size(), 2u);
  EXPECT_TRUE(server.requests().empty());  // the service is not told
}

TEST_F(Auth, ALogoutWhoseSettingsCannotBeWrittenFailsWithoutEvent) {
  t.credentials.items["auth_token"] = "tok";
  load_credentials(config());
  t.credentials.unwritable.insert("auth_token");
  auto reply = call("auth_logout");
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), "Do správce hesel se nepodařilo uložit: přihlášení. (store refused the removal)");
  EXPECT_EQ(config().auth_token, "");
  EXPECT_TRUE(t.shell.events().empty());
}

TEST_F(Auth, ArgumentsAreRequiredTexts) {
  EXPECT_EQ(call("auth_poll").error(),
            "invalid args `sessionId` for command `auth_poll`: command auth_poll missing required key sessionId");
  EXPECT_FALSE(call("auth_request_magic_link", {{"email", 5}}));
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace dunra

namespace dunra {
namespace {

// A port nothing listens on: bound once and let go.
int closed_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), size);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

// No service at the address: the user reads a Czech sentence, the log keeps the transport's text.
TEST_F(Auth, AServiceThatCannotBeReachedIsSaidPlainlyAndTheDetailIsLogged) {
  std::string address = "http://127.0.0.1:" + std::to_string(closed_port());
  config().backend_url = address;
  auto reply = call("auth_request_magic_link", {{"email", "jana@example.cz"}});
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), "Služba Dunra není dostupná — zkontroluj připojení k internetu.");
  EXPECT_NE(read_log_text().find(address + "/auth/magic-link"), std::string::npos) << read_log_text();
}

}  // namespace
}  // namespace dunra
