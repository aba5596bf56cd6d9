// The whole road of one dictation through the real program: F8 held while speech plays into the
// virtual microphone, the recording uploaded to a loopback service, the cleaned text pasted into
// the focused window and kept in the history.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/settings_file.h"
#include "desktop/dictation_desktop_support.h"
#include "desktop/program_under_test.h"
#include "desktop/stored_token.h"
#include "fakes/fake_http_server.h"
#include "fakes/fake_live_server.h"
#include "fakes/test_certificates.h"
#include "test_env.h"

namespace dunra::desktop_test {
namespace {

constexpr const char* kSpoken = "ahoj jak se dnes máš";
constexpr const char* kCleaned = "Ahoj, jak se dnes máš?";

// The real program with a loopback Dunra service, signed in, and a focused window of ours.
class DictationEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display_ready(10s));
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    sink = std::getenv("DUNRA_TEST_MIC_SINK");
    ASSERT_TRUE(sink) << "runs inside scripts/test-desktop";
    chmod(runtime.path().c_str(), 0700);
    std::filesystem::create_directories(data_dir);
    ASSERT_TRUE(token.stored);
    ASSERT_EQ(run({"espeak-ng", "-v", "cs", "-w", speech.string(), kSpoken}, 20s), 0);
    target = std::make_unique<FocusedEntry>();
    ASSERT_TRUE(target->focus(5s));
  }

  // Starts the program with the test's service, `asr` and `cleanup` (and `env` besides the test
  // desktop's) and waits until a press of F8 is heard.
  void start_program(const std::string& asr = "groq", bool cleanup = true,
                     const std::map<std::string, std::string>& env = {}) {
    Config config = default_config();
    config.onboarded = true;
    config.backend_url = service.base_url();
    config.asr = asr;
    config.groq_key = "";
    config.cleanup = cleanup;
    config.hotkey = "F8";
    std::ofstream(data_dir / "config.json") << config_to_value(config).dump(2);

    // The session bus and sound server of the test desktop, the folders of our own home.
    int output_fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(output_fd, 0);
    std::map<std::string, std::string> program_env{{"HOME", home.path().string()},
                                                   {"XDG_CONFIG_HOME", (home.path() / ".config").string()},
                                                   {"XDG_CACHE_HOME", (home.path() / ".cache").string()},
                                                   {"XDG_DATA_HOME", (home.path() / ".local" / "share").string()},
                                                   {"XDG_RUNTIME_DIR", runtime.path().string()},
                                                   {"NO_AT_BRIDGE", "1"},
                                                   {"GDK_BACKEND", "x11"}};
    program_env.insert(env.begin(), env.end());
    dunra = std::make_unique<Child>(std::vector<std::string>{DUNRA_BINARY}, program_env, output_fd, true);
    close(output_fd);
    // A press is heard once the listener runs and the set-up is done; before that it is dropped.
    ASSERT_TRUE(spin_until(
        [&] {
          std::string text = read_text(log);
          return text.find("hotkey aktivní") != std::string::npos && text.find("setup_app hotovo") != std::string::npos;
        },
        30s))
        << logs();
    // Whatever the start showed, the text goes to our window.
    ASSERT_TRUE(target->focus(5s));
  }

  // F8 held while the speech plays into the microphone. The key is let go whatever happened
  // while it was held, so that no later test finds it down.
  void dictate() {
    auto pressed = run({"xdotool", "keydown", "F8"}, 5s);
    auto played = run({"paplay", std::string("--device=") + sink, speech.string()}, 20s);
    auto released = run({"xdotool", "keyup", "F8"}, 5s);
    ASSERT_EQ(pressed, 0);
    ASSERT_EQ(played, 0);
    ASSERT_EQ(released, 0);
  }

  std::vector<FakeHttpRequest> requests_to(const std::string& path) {
    std::vector<FakeHttpRequest> out;
    for (const auto& r : service.requests()) {
      if (r.path == path) out.push_back(r);
    }
    return out;
  }

  std::string logs() {
    std::string shown;
    if (dunra) {
      for (const XWindow& w : windows_of(dunra->pid())) {
        if (w.mapped) shown += " '" + w.title + "'";
      }
    }
    return read_text(log) + "--- output:\n" + read_text(output) + "--- shown:" + shown + "\n";
  }

  FakeHttpServer service;
  TempDir home;
  TempDir runtime;
  std::filesystem::path data_dir = home.path() / ".local" / "share" / "Dunra";
  std::filesystem::path log = data_dir / "dunra-log.txt";
  std::filesystem::path speech = home.path() / "speech.wav";
  std::filesystem::path output = home.path() / "dunra-output.txt";
  const char* sink = nullptr;
  StoredToken token;
  std::unique_ptr<FocusedEntry> target;
  std::unique_ptr<Child> dunra;  // ended first, before the service and the folders go
};

TEST_F(DictationEndToEnd, HeldHotkeySpeechIsTranscribedCleanedPastedAndKept) {
  service.on("/api/dunra/transcribe", FakeHttpReply::json(200, nlohmann::json{{"text", kSpoken}}.dump()));
  service.on("/api/dunra/cleanup", FakeHttpReply::json(200, nlohmann::json{{"text", kCleaned}}.dump()));
  ASSERT_NO_FATAL_FAILURE(start_program());
  ASSERT_NO_FATAL_FAILURE(dictate());

  bool pasted = spin_until([&] { return target->text() == kCleaned; }, 30s);
  EXPECT_TRUE(pasted) << "the entry holds '" << target->text() << "'\n" << logs();

  auto transcribed = requests_to("/api/dunra/transcribe");
  ASSERT_EQ(transcribed.size(), 1u) << logs();
  EXPECT_EQ(transcribed[0].body.substr(0, 4), "RIFF");
  EXPECT_GT(transcribed[0].body.size(), 44u + 16000u);
  EXPECT_EQ(transcribed[0].header("authorization"), std::string("Bearer ") + kToken);
  EXPECT_EQ(requests_to("/api/dunra/cleanup").size(), 1u);

  EXPECT_TRUE(spin_until([&] { return history_holds(data_dir / "history.json", kCleaned); }, 10s))
      << read_text(data_dir / "history.json");
}

// A number beyond the range of a double is no JSON the program can use: each attempt fails as
// an undecodable reply and is retried; after the last one the recording is kept.
TEST_F(DictationEndToEnd, AReplyOutsideTheNumberRangeEndsAsASavedRecording) {
  service.on("/api/dunra/transcribe", FakeHttpReply::json(200, "1e400"));
  ASSERT_NO_FATAL_FAILURE(start_program());
  ASSERT_NO_FATAL_FAILURE(dictate());

  // Three retries after 0.8, 2 and 4 s.
  EXPECT_TRUE(spin_until([&] { return read_text(log).find("ASR error [saved]") != std::string::npos; }, 30s))
      << logs();
  EXPECT_NE(read_text(log).find("transcribe attempt 4 failed: error decoding response body: "), std::string::npos)
      << logs();
  EXPECT_NE(read_text(output).find("Dunra ASR error [saved]: ASRCODE:saved: "), std::string::npos) << logs();
  EXPECT_EQ(requests_to("/api/dunra/transcribe").size(), 4u);
  std::vector<std::filesystem::path> saved;
  std::error_code none;
  for (const auto& entry : std::filesystem::directory_iterator(data_dir / "failed", none)) saved.push_back(entry.path());
  ASSERT_EQ(saved.size(), 1u) << logs();
  EXPECT_EQ(saved[0].extension(), ".wav");
  EXPECT_EQ(read_text(saved[0]).substr(0, 4), "RIFF");
  EXPECT_EQ(target->text(), "");
  EXPECT_EQ(read_text(output).find("task failed"), std::string::npos) << logs();
  EXPECT_FALSE(dunra->wait_exit(0ms)) << "the program ended\n" << logs();
}

TEST_F(DictationEndToEnd, LiveStreamWithAServiceKeyIsPasted) {
  constexpr const char* kLiveText = "Živý přepis funguje";
  service.on("/api/dunra/ephemeral", FakeHttpReply::json(200, R"({"api_key":"live-key-1"})"));
  TempDir certificates_dir;
  TestCertificates certificates = make_test_certificates(certificates_dir.path());
  FakeLiveServer live(certificates);
  LiveConnectionScript script;
  script.on_end = {{nlohmann::json{{"tokens", {{{"text", kLiveText}, {"is_final", true}}}}, {"finished", true}}.dump()}};
  live.script({script});
  ASSERT_NO_FATAL_FAILURE(start_program(
      "soniox", false, {{"DUNRA_SONIOX_URL", live.base_url()}, {"DUNRA_CA_FILE", certificates.ca_file.string()}}));
  ASSERT_NO_FATAL_FAILURE(dictate());

  bool pasted = spin_until([&] { return target->text() == kLiveText; }, 30s);
  EXPECT_TRUE(pasted) << "the entry holds '" << target->text() << "'\n" << logs();
  auto keys = requests_to("/api/dunra/ephemeral");
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].header("authorization"), std::string("Bearer ") + kToken);
  EXPECT_TRUE(requests_to("/api/dunra/transcribe").empty());
  auto connections = live.connections();
  ASSERT_EQ(connections.size(), 1u);
  EXPECT_EQ(connections[0].authorization, "Bearer live-key-1");
  EXPECT_THAT(connections[0].start_message().value_or(""), ::testing::HasSubstr(R"({"api_key":"live-key-1",)"));
  std::size_t audio_bytes = 0;
  for (const auto& frame : connections[0].audio()) audio_bytes += frame.size();
  EXPECT_GT(audio_bytes, 16000u);  // more than a quarter of a second of speech
  EXPECT_TRUE(connections[0].ended());
}

}  // namespace
}  // namespace dunra::desktop_test
