// The whole road of one dictation through the real program: F8 held while speech plays into the
// virtual microphone, the recording uploaded to a loopback service, the cleaned text pasted into
// the focused window and kept in the history.
#include <gtest/gtest.h>

#include "desktop/dictation_desktop_support.h"
#include "fakes/fake_http_server.h"

namespace dunra::desktop_test {
namespace {

constexpr const char* kSpoken = "ahoj jak se dnes máš";
constexpr const char* kCleaned = "Ahoj, jak se dnes máš?";

TEST(DictationEndToEnd, HeldHotkeySpeechIsTranscribedCleanedPastedAndKept) {
  ASSERT_TRUE(display_ready(10s));
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  const char* sink = std::getenv("DUNRA_TEST_MIC_SINK");
  ASSERT_TRUE(sink) << "runs inside scripts/test-desktop";

  FakeHttpServer service;
  service.on("/api/dunra/transcribe", FakeHttpReply::json(200, nlohmann::json{{"text", kSpoken}}.dump()));
  service.on("/api/dunra/cleanup", FakeHttpReply::json(200, nlohmann::json{{"text", kCleaned}}.dump()));

  Config config = default_config();
  config.backend_url = service.base_url();
  config.asr = "groq";
  config.groq_key = "";
  config.cleanup = true;
  DictatingProgram dunra(config);
  ASSERT_TRUE(dunra.token_stored());
  std::filesystem::path speech = dunra.home() / "speech.wav";
  ASSERT_TRUE(make_speech(speech, kSpoken));

  FocusedEntry target;
  ASSERT_TRUE(target.focus(5s));
  ASSERT_TRUE(dunra.start()) << dunra.logs();
  // Whatever the start showed, the text goes to our window.
  ASSERT_TRUE(target.focus(5s));
  ASSERT_TRUE(dictate_with_f8(sink, speech));

  bool pasted = spin_until([&] { return target.text() == kCleaned; }, 30s);
  EXPECT_TRUE(pasted) << "the entry holds '" << target.text() << "'\n" << dunra.logs();

  auto requests = service.requests();
  std::vector<FakeHttpRequest> transcribed, cleaned;
  for (const auto& r : requests) {
    if (r.path == "/api/dunra/transcribe") transcribed.push_back(r);
    if (r.path == "/api/dunra/cleanup") cleaned.push_back(r);
  }
  ASSERT_EQ(transcribed.size(), 1u) << dunra.logs();
  EXPECT_EQ(transcribed[0].body.substr(0, 4), "RIFF");
  EXPECT_GT(transcribed[0].body.size(), 44u + 16000u);
  EXPECT_EQ(transcribed[0].header("authorization"), std::string("Bearer ") + kE2eToken);
  EXPECT_EQ(cleaned.size(), 1u);

  EXPECT_TRUE(spin_until([&] { return history_holds(dunra.data_dir() / "history.json", kCleaned); }, 10s))
      << read_text(dunra.data_dir() / "history.json");
}

}  // namespace
}  // namespace dunra::desktop_test
