// One dictation through the real program on the offline engine: a fake whisper-cli and a model
// file in the data directory's "local" folder, speech into the virtual microphone, the engine's
// text pasted into the focused window of another program, with no service asked.
#include <gtest/gtest.h>

#include "desktop/dictation_desktop_support.h"
#include "fakes/fake_http_server.h"

namespace dunra::desktop_test {
namespace {

constexpr const char* kRecognised = "Offline rozpoznaný text";

TEST(OfflineDictationDesktop, TheLocalEngineTextIsPastedIntoTheFocusedWindow) {
  ASSERT_TRUE(display_ready(10s));
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  const char* sink = std::getenv("DUNRA_TEST_MIC_SINK");
  ASSERT_TRUE(sink) << "runs inside scripts/test-desktop";

  FakeHttpServer service;  // nothing scripted: any call would show up here
  Config config = default_config();
  config.backend_url = service.base_url();
  config.asr = "local";
  config.cleanup = false;
  config.language = "cs";
  DictatingProgram dunra(config);
  ASSERT_TRUE(dunra.token_stored());

  std::filesystem::path local = dunra.data_dir() / "local";
  std::filesystem::create_directories(local);
  std::ofstream(local / "ggml-base.bin") << "model";
  // The engine records its arguments and the size of the WAV file it was given.
  std::filesystem::path engine = local / "whisper-cli";
  std::ofstream(engine) << "#!/bin/sh\n"
                           "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"\n"
                           "while [ $# -gt 0 ]; do case \"$1\" in -f) wav=\"$2\";; -of) out=\"$2\";; esac; shift; done\n"
                           "wc -c < \"$wav\" > \"$(dirname \"$0\")/wav-size\"\n"
                           "printf '  "
                        << kRecognised << "\\n' > \"$out.txt\"\n";
  chmod(engine.c_str(), 0755);

  std::filesystem::path speech = dunra.home() / "speech.wav";
  ASSERT_TRUE(make_speech(speech, "dobrý den, tohle je zkouška offline režimu"));

  FocusedEntry target;
  ASSERT_TRUE(target.focus(5s));
  ASSERT_TRUE(dunra.start()) << dunra.logs();
  ASSERT_TRUE(target.focus(5s));
  ASSERT_TRUE(dictate_with_f8(sink, speech));

  bool pasted = spin_until([&] { return target.text() == kRecognised; }, 30s);
  EXPECT_TRUE(pasted) << "the entry holds '" << target.text() << "'\n" << dunra.logs();

  std::string args = read_text(local / "args");
  EXPECT_NE(args.find("-m\n" + (local / "ggml-base.bin").string() + "\n-l\ncs\n-nt\n-otxt\n-f\n"), std::string::npos)
      << args;
  EXPECT_GT(std::stoul("0" + read_text(local / "wav-size")), 44u + 16000u);
  // The run's WAV and text files are gone, and no recognition or cleanup service was asked (the
  // main window may still ask the service for its statistics).
  for (const auto& entry : std::filesystem::directory_iterator(local)) {
    EXPECT_NE(entry.path().extension(), ".wav") << entry.path();
    EXPECT_NE(entry.path().extension(), ".txt") << entry.path();
  }
  for (const auto& request : service.requests()) {
    EXPECT_TRUE(request.path == "/api/dunra/stats" || request.path == "/api/dunra/dictionary" ||
                request.path == "/api/dunra/snippets")
        << request.path;
  }
  EXPECT_TRUE(spin_until([&] { return history_holds(dunra.data_dir() / "history.json", kRecognised); }, 10s));
}

}  // namespace
}  // namespace dunra::desktop_test
