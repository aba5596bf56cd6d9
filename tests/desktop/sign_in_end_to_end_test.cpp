// Signing in through the real program: signed out, the hotkey asks for a sign-in instead of
// recording; an e-mail link asked for in the settings window's Account tab and a poll that the
// loopback service answers "verified" leave the token in the keyring and the service's lists in
// the data folder.
#include <gtest/gtest.h>
#include <fcntl.h>

#include <nlohmann/json.hpp>

#include "core/settings_file.h"
#include "desktop/page_probe.h"
#include "desktop/page_user.h"
#include "desktop/program_in_home.h"
#include "fakes/fake_http_server.h"

namespace dunra::desktop_test {
namespace {

constexpr const char* kSignInToken = "sign-in-token-51c2";
constexpr const char* kEmail = "jana@example.cz";
constexpr const char* kSession = "session-42";

// The token's item in the session keyring, under the attributes the program uses; none before
// the test and none after it.
struct KeyringToken {
  KeyringToken() { clear(); }
  ~KeyringToken() { clear(); }
  static void clear() { run({"secret-tool", "clear", "service", "Dunra", "account", "auth_token"}, 10s); }
  static std::string lookup(const std::filesystem::path& scratch) {
    int fd = open(scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return "";
    {
      Child child({"secret-tool", "lookup", "service", "Dunra", "account", "auth_token"}, {}, fd);
      close(fd);
      child.wait_exit(10s);
    }
    return read_text(scratch);
  }
};

// Whether a window of `pid` titled `title` is shown (the window manager may have resized it).
bool shown(pid_t pid, const std::string& title) {
  for (const XWindow& w : windows_of(pid)) {
    if (w.mapped && w.title == title) return true;
  }
  return false;
}

// Whether the overlay, the only window of its size, is shown.
bool overlay_shown(pid_t pid) {
  for (const XWindow& w : windows_of(pid)) {
    if (w.mapped && w.width == 360 && w.height == 108) return true;
  }
  return false;
}

// Signed out, F8 shows the main window, starts no recording and asks the service nothing.
void expect_the_hotkey_shows_the_main_window_only(const ProgramInHome& dunra, const FakeHttpServer& service) {
  ASSERT_FALSE(shown(dunra.pid(), "Dunra"));
  auto pressed = run({"xdotool", "keydown", "F8"}, 5s);
  auto released = run({"xdotool", "keyup", "F8"}, 5s);
  ASSERT_EQ(pressed, 0);
  ASSERT_EQ(released, 0);
  EXPECT_TRUE(spin_until([&] { return shown(dunra.pid(), "Dunra"); }, 10s)) << dunra.logs();
  EXPECT_FALSE(overlay_shown(dunra.pid()));
  EXPECT_TRUE(service.requests().empty());
}

Config signed_out_config(const FakeHttpServer& service) {
  Config config = default_config();
  config.onboarded = false;  // no start-up prompt: the main window comes from the hotkey alone
  config.backend_url = service.base_url();
  return config;
}

TEST(SignInEndToEnd, SignedOutTheHotkeyShowsTheMainWindowAndRecordsNothing) {
  ASSERT_TRUE(display_ready(10s));
  ASSERT_TRUE(std::getenv("DUNRA_TEST_MIC_SINK")) << "runs inside scripts/test-desktop";
  FakeHttpServer service;
  KeyringToken keyring;
  ProgramInHome dunra(config_to_value(signed_out_config(service)).dump(2));
  ASSERT_TRUE(dunra.start_and_wait_until_ready()) << dunra.logs();
  expect_the_hotkey_shows_the_main_window_only(dunra, service);
}

TEST(SignInEndToEnd, SignedOutTheHotkeyAsksForASignInAndAnEmailLinkSignsInAndSynchronises) {
  ASSERT_TRUE(display_ready(10s));
  ASSERT_TRUE(std::getenv("DUNRA_TEST_MIC_SINK")) << "runs inside scripts/test-desktop";

  FakeHttpServer service;
  service.on("/auth/magic-link", FakeHttpReply::json(200, nlohmann::json{{"session_id", kSession}}.dump()));
  service.on(std::string("/auth/poll/") + kSession,
             FakeHttpReply::json(200, nlohmann::json{{"status", "verified"}, {"email", kEmail}, {"token", kSignInToken}}.dump()));
  service.on("GET", "/api/dunra/dictionary", FakeHttpReply::json(200, R"({"pairs":[{"from":"dunra","to":"Dunra"}]})"));
  service.on("GET", "/api/dunra/snippets", FakeHttpReply::json(200, R"({"items":[{"trigger":"adr","expansion":"Praha 1"}]})"));
  for (const char* path : {"/api/dunra/stats/seed", "/api/dunra/dictionary", "/api/dunra/snippets"}) {
    service.on("POST", path, FakeHttpReply::json(200, "{}"));
  }

  KeyringToken keyring;
  ProgramInHome dunra(config_to_value(signed_out_config(service)).dump(2), DUNRA_PROBE_BINARY);
  std::filesystem::path data_dir = dunra.data_dir();
  ASSERT_TRUE(dunra.start_and_wait_until_ready()) << dunra.logs();
  expect_the_hotkey_shows_the_main_window_only(dunra, service);
  if (HasFatalFailure()) return;

  // From the main window to the settings window's Account tab, as the user goes.
  PageProbe probe(dunra.probe_socket());
  ASSERT_TRUE(probe.wait_until_loaded("menu")) << dunra.logs();
  ASSERT_EQ(probe.eval("menu", pressing("#open-settings")), "")
      << probe.eval("menu", "return location.href + ' ' + document.body.innerHTML.slice(0, 300)").dump();
  ASSERT_TRUE(spin_until([&] { return shown(dunra.pid(), "Dunra — Nastavení"); }, 10s)) << dunra.logs();
  ASSERT_TRUE(probe.wait_until_loaded("settings"))
      << dunra.logs();
  ASSERT_EQ(probe.eval("settings", pressing(".navitem[data-tab=account]")), "");
  ASSERT_TRUE(probe.wait_for("settings", "document.getElementById('tab-account').classList.contains('active')"));

  // The e-mail typed, then the link button: the page asks for the link and polls; the poll that
  // the service answers "verified" runs the first synchronisation before it replies.
  ASSERT_EQ(probe.eval("settings", typing_into("#acc-email", kEmail)), "");
  ASSERT_EQ(probe.eval("settings", pressing("#acc-magic")), "");

  ASSERT_TRUE(spin_until([&] { return !service.requests("POST", "/api/dunra/snippets").empty(); }, 30s))
      << dunra.logs() << service.requests().size() << " requests";
  auto links = service.requests("POST", "/auth/magic-link");
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].body, nlohmann::json({{"email", kEmail}}).dump());

  // The page shows the account the core reports, and the main window heard of the sign-in.
  EXPECT_TRUE(probe.wait_for("settings", std::string("document.getElementById('acc-out').hidden && "
                                                     "!document.getElementById('acc-in').hidden && "
                                                     "document.getElementById('acc-who').textContent === '") +
                                             kEmail + "'", 30s))
      << probe.eval("settings", "return document.getElementById('acc-status').textContent").dump() << "\n" << dunra.logs();
  EXPECT_TRUE(probe.wait_for("menu", std::string("document.getElementById('acc-name').textContent === '") + kEmail + "'"));

  EXPECT_EQ(KeyringToken::lookup(dunra.home() / "lookup.txt"), kSignInToken);
  std::string config_text = read_text(data_dir / "config.json");
  EXPECT_EQ(config_text.find(kSignInToken), std::string::npos);
  auto stored = nlohmann::json::parse(config_text, nullptr, false);
  EXPECT_EQ(stored["auth_token"], "");
  EXPECT_EQ(stored["auth_email"], kEmail);
  EXPECT_EQ(nlohmann::json::parse(read_text(data_dir / "dictionary.json"), nullptr, false),
            nlohmann::json::parse(R"([{"from":"dunra","to":"Dunra"}])"));
  EXPECT_EQ(nlohmann::json::parse(read_text(data_dir / "snippets.json"), nullptr, false),
            nlohmann::json::parse(R"([{"trigger":"adr","expansion":"Praha 1"}])"));
}

}  // namespace
}  // namespace dunra::desktop_test
