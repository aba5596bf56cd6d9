#include "pipeline/retry_failed.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>

#include "core/app.h"
#include "core/stores.h"
#include "fakes/fake_clipboard.h"
#include "fakes/fake_http_server.h"
#include "fakes/fake_shell.h"
#include "pipeline/engines.h"
#include "support/private_file.h"
#include "test_env.h"

namespace dunra {
namespace {

class UpperCleanup : public Cleanup {
 public:
  int calls = 0;
  std::function<void()> during;
  std::string cleanup_text(const Config&, const std::vector<DictEntry>&, const std::string& text) override {
    ++calls;
    if (during) during();
    return "[" + text + "]";
  }
};

struct Retry : ::testing::Test {
  TempDir home;
  ScopedEnv home_env{"HOME", home.path().string()};
  FakeHttpServer server;
  FakeShell shell;
  FakeClipboard clipboard;
  UpperCleanup cleanup;
  App app;

  Retry() {
    app.shell = &shell;
    app.clipboard = &clipboard;
    auto state = std::make_shared<DunraState>();
    Config config;
    config.cleanup = false;
    config.backend_url = server.base_url();
    state->config = make_shared_guarded(config);
    state->dictionary = make_shared_guarded(std::vector<DictEntry>{{"dunra", "Dunro"}});
    state->snippets = make_shared_guarded(std::vector<Snippet>{});
    state->history = make_shared_guarded(std::vector<HistEntry>{});
    state->history_path = home.path() / "history.json";
    state->last_text = make_shared_guarded(std::string());
    app.state = state;
  }
  std::filesystem::path keep(const std::string& name, std::size_t pcm_bytes) {
    create_private_dir(failed_dir()).value();
    auto path = failed_dir() / name;
    std::ofstream(path, std::ios::binary) << std::string(44 + pcm_bytes, '\0');
    return path;
  }
};

TEST_F(Retry, NoneWithoutKeptRecordings) { EXPECT_EQ(retry_last_failed(app, cleanup).error(), "none"); }

TEST_F(Retry, TakesTheNewestAndRecordsTheResult) {
  keep("1700000000.wav", 0);
  auto newest = keep("1700000100.wav", 16000);
  server.on("/api/dunra/transcribe", FakeHttpReply::json(200, R"({"text":" ahoj dunra jak se máš "})"));
  auto text = retry_last_failed(app, cleanup);
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, "ahoj Dunro jak se máš");  // the dictionary applied; cleanup is off
  auto r = server.requests().at(0);
  EXPECT_EQ(r.param("seconds"), "1");  // 0.5 s rounds up
  EXPECT_EQ(r.body.size(), 44u + 16000);
  EXPECT_FALSE(std::filesystem::exists(newest));
  EXPECT_EQ(list_failed_recordings().size(), 1u);
  EXPECT_EQ(clipboard.text, *text);
  EXPECT_EQ(app.state->history->value.at(0).text, *text);
}

TEST_F(Retry, TheRecordingStaysUntilItsTextIsInTheHistory) {
  app.state->config->value.cleanup = true;
  auto path = keep("1700000000.wav", 0);
  server.on("/api/dunra/transcribe", FakeHttpReply::json(200, R"({"text":"ahoj jak se máš"})"));
  // A crash during the cleanup must not lose both the recording and its text.
  bool kept_during_cleanup = false;
  cleanup.during = [&] { kept_during_cleanup = std::filesystem::exists(path); };
  ASSERT_TRUE(retry_last_failed(app, cleanup));
  EXPECT_TRUE(kept_during_cleanup);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(app.state->history->value.at(0).text, "[ahoj jak se máš]");
}

TEST_F(Retry, AnAnswerThatTheListsTurnIntoNothingRemovesTheRecording) {
  auto path = keep("1700000000.wav", 0);
  app.state->dictionary->value = {{"ehm", " "}};
  server.on("/api/dunra/transcribe", FakeHttpReply::json(200, R"({"text":"ehm"})"));
  EXPECT_EQ(retry_last_failed(app, cleanup).error(), "empty");
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(app.state->history->value.empty());
}

TEST_F(Retry, CleanupOnlyAboveThreeWords) {
  app.state->config->value.cleanup = true;
  struct Case {
    const char* said;
    int cleanups;
  } cases[] = {{"ahoj", 0}, {"po rusky ahoj", 0}, {"po rusky dobrý den", 1}};
  for (const auto& c : cases) {
    cleanup.calls = 0;
    keep("1700000000.wav", 0);
    FakeHttpServer s;
    s.on("/api/dunra/transcribe", FakeHttpReply::json(200, nlohmann::json{{"text", c.said}}.dump()));
    app.state->config->value.backend_url = s.base_url();
    ASSERT_TRUE(retry_last_failed(app, cleanup));
    EXPECT_EQ(cleanup.calls, c.cleanups) << c.said;
    EXPECT_EQ(s.requests().at(0).param("seconds"), std::nullopt);  // an empty recording: no seconds
  }
}

TEST_F(Retry, FailuresKeepTheFileButAnAnsweredEmptyTextRemovesIt) {
  auto path = keep("1700000000.wav", 32000);
  server.on("/api/dunra/transcribe", {FakeHttpReply::json(200, R"({"login_required":true})"),
                                      FakeHttpReply::json(500, R"({"message":"x"})"),
                                      FakeHttpReply::json(200, R"({"text":"  "})")});
  EXPECT_EQ(retry_last_failed(app, cleanup).error(), "login");
  EXPECT_EQ(shell.event_names(), (std::vector<std::string>{"dunra://login-required"}));
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(retry_last_failed(app, cleanup).error(), "backend HTTP 500 Internal Server Error: x");
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(retry_last_failed(app, cleanup).error(), "empty");
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(app.state->history->value.empty());
}

}  // namespace
}  // namespace dunra
