#include "pipeline/upload_recognition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include "core/app.h"
#include "core/stores.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_http_server.h"
#include "fakes/fake_shell.h"
#include "fakes/inline_runtime.h"
#include "pipeline/outside_services.h"
#include "test_env.h"

namespace dunra {
namespace {

using namespace std::chrono_literals;

std::vector<std::int16_t> tone(std::size_t n) {
  std::vector<std::int16_t> s(n);
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<std::int16_t>(8000 * std::sin(i * 0.05));
  return s;
}

struct Upload : ::testing::Test {
  TempDir home;
  ScopedHome home_env{home.path().string()};
  FakeHttpServer server;
  ScopedEnv groq_env{"DUNRA_GROQ_URL", server.base_url()};
  FakeShell shell;
  FakeClock clock;
  InlineRuntime runtime;
  App app;
  Config config;
  UploadRecognition upload;

  Upload() {
    app.shell = &shell;
    app.clock = &clock;
    app.runtime = &runtime;
    auto state = std::make_shared<DunraState>();
    state->recording = std::make_shared<std::atomic<bool>>(true);
    app.state = state;
    config.backend_url = server.base_url() + "//";
    config.language = "cs CZ";
    config.auth_token = "tok";
  }
  Result<std::string> run(std::size_t n, std::uint32_t rate = 48000, std::vector<DictEntry> dict = {}) {
    Recording recording(tone(n), rate);
    return upload.transcribe(app, recording, config, dict);
  }
  std::vector<std::string> states() {
    std::vector<std::string> out;
    for (const auto& e : shell.events()) {
      if (e.name == "dunra://state") out.push_back(e.payload.get<std::string>());
      else out.push_back(e.name);
    }
    return out;
  }
};

TEST_F(Upload, ServiceRequest) {
  server.on("/api/dunra/transcribe", FakeHttpReply::json(200, R"({"text":"  ahoj světe "})"));
  auto text = run(24000, 48000, {{"x", " Praha"}, {"y", "Brno"}});
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, "ahoj světe");
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.query, "language=cs%20CZ&prompt=Brno%2C%20Praha&seconds=1");
  EXPECT_EQ(r.header("content-type"), "application/octet-stream");
  EXPECT_EQ(r.header("authorization"), "Bearer tok");
  EXPECT_EQ(r.body.size(), 44u + 2 * 8000);  // 0.5 s at 16 kHz
  EXPECT_EQ(r.body.substr(0, 4), "RIFF");
  EXPECT_EQ(states(), (std::vector<std::string>{"cleanup"}));
}

TEST_F(Upload, ALargeDictionaryKeepsTheRequestLineShortAndTheDictationGoesThrough) {
  std::vector<DictEntry> dictionary;
  for (int i = 0; i < 110000; ++i) dictionary.push_back({"x", "Výraz " + std::to_string(i)});
  server.on("/api/dunra/transcribe", FakeHttpReply::json(200, R"({"text":"ahoj"})"));
  auto text = run(24000, 48000, dictionary);
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, "ahoj");
  auto r = server.requests().at(0);
  EXPECT_LT(("POST " + r.path + "?" + r.query + " HTTP/1.1").size(), 8192u);
  // The first terms in the prompt's own order, cut after a whole term.
  EXPECT_TRUE(r.query.starts_with("language=cs%20CZ&prompt=V%C3%BDraz%200%2C%20V%C3%BDraz%201%2C%20V%C3%BDraz%2010%2C"));
  EXPECT_TRUE(r.query.ends_with("&seconds=1"));
  EXPECT_FALSE(r.query.ends_with("%2C%20&seconds=1"));
}

TEST_F(Upload, ServiceWithoutTokenOrPromptOrSeconds) {
  config.auth_token = " ";
  server.on("/api/dunra/transcribe", FakeHttpReply::json(200, R"({"text":"x"})"));
  ASSERT_TRUE(run(14400));  // 0.3 s rounds to 0 seconds
  auto r = server.requests().at(0);
  EXPECT_EQ(r.query, "language=cs%20CZ");
  EXPECT_EQ(r.header_count("authorization"), 0u);
}

TEST_F(Upload, GroqForm) {
  config.groq_key = "gk";
  config.language = "auto";
  server.on("/openai/v1/audio/transcriptions", FakeHttpReply::json(200, R"({"text":" dobrý den "})"));
  auto text = run(16000, 16000, {{"a", "Dunra"}});
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, "dobrý den");
  auto r = server.requests().at(0);
  EXPECT_EQ(r.header("authorization"), "Bearer gk");
  std::set<std::string> names;  // the fake server does not keep the parts' order
  for (const auto& f : r.fields) names.insert(f.name);
  EXPECT_EQ(names, (std::set<std::string>{"file", "model", "prompt", "response_format", "temperature"}));
  EXPECT_EQ(r.field("file")->file_name, "audio.wav");
  EXPECT_EQ(r.field("file")->content_type, "audio/wav");
  EXPECT_EQ(r.field("model")->content, groq_transcription_model());
  EXPECT_EQ(r.field("temperature")->content, "0");
  EXPECT_EQ(r.field("prompt")->content, "Dunra");
}

TEST_F(Upload, GatesBeforeAnyUpload) {
  EXPECT_EQ(run(14399).value(), "");  // shorter than 0.3 s: nothing shown
  EXPECT_TRUE(shell.events().empty());
  EXPECT_EQ(run(0).value(), "");
  EXPECT_EQ(states(), (std::vector<std::string>{"error", "dunra://error"}));
  shell.clear();
  Recording silence(std::vector<std::int16_t>(48000, 0), 48000);
  EXPECT_EQ(upload.transcribe(app, silence, config, {}).value(), "");
  EXPECT_EQ(states(), (std::vector<std::string>{"error", "dunra://error"}));
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(Upload, RetriesTransientFailuresThenKeepsTheRecording) {
  server.on("/api/dunra/transcribe", FakeHttpReply::json(503, R"({"message":"later"})"));
  auto text = run(48000);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error(), "ASRCODE:saved: backend HTTP 503 Service Unavailable: later");
  EXPECT_EQ(server.requests().size(), 4u);
  EXPECT_EQ(clock.sleeps(), (std::vector<Clock::Duration>{800ms, 2000ms, 4000ms}));
  EXPECT_EQ(states(), (std::vector<std::string>{"cleanup", "reconnect", "cleanup", "reconnect", "cleanup",
                                                "reconnect", "cleanup"}));
  auto kept = list_failed_recordings();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].filename(), std::to_string(clock.unix_seconds()) + ".wav");
}

TEST_F(Upload, RetryTable) {
  struct Case {
    FakeHttpReply reply;
    std::size_t attempts;
  } cases[] = {
      {FakeHttpReply::json(401, R"({"message":"no"})"), 1},
      {FakeHttpReply::json(403, R"({"message":"rate limited"})"), 4},
      {FakeHttpReply::json(429, R"({})"), 4},
      {FakeHttpReply::text(200, "not json"), 4},
      {FakeHttpReply::close(), 4},
      // Bodies the JSON library itself would throw on, stop short at, or recurse into.
      {FakeHttpReply::json(200, "1e400"), 4},
      {FakeHttpReply::json(401, "1e400"), 4},
      {FakeHttpReply::json(200, std::string("{\"text\":\"x\"}\0junk", 17)), 4},
      {FakeHttpReply::json(200, R"({"login_required":)" + std::string(150000, '[') + std::string(150000, ']') + "}"), 4},
  };
  for (const auto& c : cases) {
    FakeHttpServer s;
    s.on("/api/dunra/transcribe", c.reply);
    config.backend_url = s.base_url();
    EXPECT_FALSE(run(48000));
    EXPECT_EQ(s.requests().size(), c.attempts) << c.reply.status;
  }
}

TEST_F(Upload, LoginRequired) {
  server.on("/api/dunra/transcribe", FakeHttpReply::json(200, R"({"text":"x","login_required":true})"));
  EXPECT_EQ(run(48000).value(), "");
  auto names = states();
  EXPECT_EQ(names, (std::vector<std::string>{"cleanup", "dunra://login-required", "error", "dunra://error"}));
  EXPECT_EQ(shell.events().back().payload, "login");
  EXPECT_TRUE(shell.window("menu").visible);
}

// The recording keeps the file it sent: the caller frees it, once the text is pasted.
TEST_F(Upload, TheRecordingKeepsTheFileItSent) {
  server.on("/api/dunra/transcribe", FakeHttpReply::json(200, R"({"text":"ahoj"})"));
  Recording recording(tone(24000), 48000);
  ASSERT_TRUE(upload.transcribe(app, recording, config, {}));
  EXPECT_EQ(server.requests().at(0).body, recording.wav());
}

TEST_F(Upload, InsecureServiceAddressSendsNothing) {
  config.backend_url = "http://example.invalid";
  Recording recording(tone(48000), 48000);
  EXPECT_FALSE(upload.transcribe(app, recording, config, {}));
}

TEST(FailedRecordings, KeepsTheNewestFiveAndNeverOverwrites) {
  TempDir home;
  ScopedHome home_env(home.path().string());
  for (int t = 100; t < 105; ++t) EXPECT_EQ(save_failed_recording("w", t, "e"), "ASRCODE:saved: e");
  EXPECT_EQ(save_failed_recording("x", 104, "e"), "ASRCODE:saved: e");
  auto kept = list_failed_recordings();
  std::vector<std::string> names;
  for (const auto& p : kept) names.push_back(p.filename().string());
  EXPECT_EQ(names, (std::vector<std::string>{"101.wav", "102.wav", "103.wav", "104.wav", "104_1.wav"}));
  auto mode = std::filesystem::status(failed_dir()).permissions();
  EXPECT_EQ(mode & std::filesystem::perms::all, std::filesystem::perms::owner_all);
}

TEST(FailedRecordings, ARecordingThatCannotBeSavedIsLoggedWithTheSystemsReason) {
  TempDir home;
  ScopedHome home_env(home.path().string());
  std::filesystem::create_directories(failed_dir().parent_path());
  std::ofstream(failed_dir()) << "a file where the folder belongs";
  EXPECT_EQ(save_failed_recording("w", 100, "backend HTTP 503 Service Unavailable: "),
            "backend HTTP 503 Service Unavailable: ");
  EXPECT_NE(read_log_text().find("failed recording not saved: "), std::string::npos) << read_log_text();
  EXPECT_NE(read_log_text().find("Not a directory"), std::string::npos) << read_log_text();
}

TEST(FailedRecordings, AFolderThatCannotBeLookedIntoGivesTheErrorBack) {
  TempDir home;
  ScopedHome home_env(home.path().string());
  // A link to itself: every look inside fails (ELOOP), for root too.
  std::filesystem::create_directories(failed_dir().parent_path());
  std::filesystem::create_directory_symlink("failed", failed_dir());
  EXPECT_EQ(save_failed_recording("w", 100, "backend HTTP 401 Unauthorized: "), "backend HTTP 401 Unauthorized: ");
  EXPECT_TRUE(list_failed_recordings().empty());
}

TEST(LengthInSeconds, RoundsHalfAwayFromZero) {
  EXPECT_EQ(length_in_seconds(14400, 48000), 0u);
  EXPECT_EQ(length_in_seconds(24000, 48000), 1u);
  EXPECT_EQ(length_in_seconds(5, 0), 5u);
}

}  // namespace
}  // namespace dunra
