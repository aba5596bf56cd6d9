// The whole road of a dictation through the real program: F8 held (or pressed twice) while speech
// plays into the virtual microphone, the recording uploaded to a loopback service, the text
// cleaned, corrected from the user's stores and pasted into the focused window of another
// program, kept in the history and counted; a recording the service could not take kept for a
// retry from the main window; a spoken command carried out on the selected text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "capture/hotkey_binding.h"
#include "core/settings_file.h"
#include "desktop/dictation_desktop_support.h"
#include "desktop/page_probe.h"
#include "fakes/fake_http_server.h"
#include "fakes/fake_live_server.h"
#include "fakes/test_certificates.h"
#include "test_env.h"

namespace dunra::desktop_test {
namespace {

constexpr const char* kSpoken = "ahoj jak se dnes máš, doufám že dobře a že ti počasí přeje";
// The cleanup service's text ends in a misheard name and a snippet's trigger; the dictionary
// mends the one and the snippet expands the other.
constexpr const char* kCleanedWithTrigger = "Ahoj, jak se dnes máš? Zdraví tě dunro, adr";
constexpr const char* kFinal = "Ahoj, jak se dnes máš? Zdraví tě Dunra, Václavské náměstí 1, Praha";
const nlohmann::json kDictionary = nlohmann::json::parse(R"([{"from":"dunro","to":"Dunra"}])");
const nlohmann::json kSnippets = nlohmann::json::parse(R"([{"trigger":"adr","expansion":"Václavské náměstí 1, Praha"}])");

// The real program (with its page probe) on a loopback Dunra service, signed in, and a focused
// window of ours.
class DictationEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display_ready(10s));
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    rebind_hotkey("");  // the program's own hotkey grab, not this process's (an earlier test's)
    sink = std::getenv("DUNRA_TEST_MIC_SINK");
    ASSERT_TRUE(sink) << "runs inside scripts/test-desktop";
    ASSERT_TRUE(make_speech(speech, kSpoken));
    target = std::make_unique<FocusedEntry>();
    ASSERT_TRUE(target->focus(5s));
  }

  // Settings for the test's service with recognition engine `asr` and cleanup on or off.
  Config service_config(const std::string& asr = "groq", bool cleanup = true) {
    Config config = default_config();
    config.backend_url = service.base_url();
    config.asr = asr;
    config.groq_key = "";
    config.cleanup = cleanup;
    return config;
  }

  // Starts the program on `config` with the data folder's `stores` written first (and `env`
  // besides the test desktop's); waits until a press of F8 is heard, then gives our window the
  // focus again, whatever the start showed.
  void start_program(const Config& config, const std::map<std::string, nlohmann::json>& stores = {},
                     const std::map<std::string, std::string>& env = {}) {
    dunra = std::make_unique<DictatingProgram>(config, DUNRA_PROBE_BINARY);
    ASSERT_TRUE(dunra->token_stored());
    for (const auto& [name, value] : stores) dunra->write_data_file(name, value);
    ASSERT_TRUE(dunra->start(env)) << dunra->logs();
    ASSERT_TRUE(target->focus(5s));
  }

  void dictate(HotkeyMode mode = HotkeyMode::Hold) {
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(dictate_with_f8(sink, speech, mode));
    hotkey_span = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  std::vector<FakeHttpRequest> posts_to(const std::string& path) { return service.requests("POST", path); }

  // The upload is the speech as a 16 kHz mono 16-bit WAV file, with its length in seconds in the
  // address: the capture runs before the speech starts and ends once the key is let go, so it
  // holds at least the speech and at most the time from the press to the release.
  void expect_speech_upload(const FakeHttpRequest& upload) {
    auto played = wav_shape(read_text(speech));
    auto sent = wav_shape(upload.body);
    ASSERT_TRUE(played);
    ASSERT_TRUE(sent) << upload.body.substr(0, 44);
    EXPECT_EQ(sent->channels, 1u);
    EXPECT_EQ(sent->rate, 16000u);
    EXPECT_EQ(sent->bits, 16u);
    EXPECT_EQ(upload.body.size(), 44 + sent->data_bytes);
    EXPECT_GT(sent->seconds(), played->seconds() - 0.25) << "speech of " << played->seconds() << " s";
    EXPECT_LT(sent->seconds(), hotkey_span + 0.25) << "the hotkey worked for " << hotkey_span << " s";
    auto seconds = std::lround(sent->seconds());
    EXPECT_EQ(upload.param("seconds"), seconds ? std::optional(std::to_string(seconds)) : std::nullopt);
    EXPECT_EQ(upload.header("authorization"), std::string("Bearer ") + kToken);
  }

  bool history_has(const std::string& text) { return history_holds(dunra->data_dir() / "history.json", text); }

  FakeHttpServer service;
  TempDir scratch;
  std::filesystem::path speech = scratch.path() / "speech.wav";
  const char* sink = nullptr;
  double hotkey_span = 0;  // seconds from the press to the release of the last dictation
  std::unique_ptr<FocusedEntry> target;
  std::unique_ptr<DictatingProgram> dunra;  // ended first, before the service and the folders go
};

TEST_F(DictationEndToEnd, HeldHotkeySpeechIsTranscribedCleanedCorrectedPastedKeptAndCounted) {
  service.on("/api/dunra/transcribe", FakeHttpReply::json(200, nlohmann::json{{"text", kSpoken}}.dump()));
  service.on("/api/dunra/cleanup", FakeHttpReply::json(200, nlohmann::json{{"text", kCleanedWithTrigger}}.dump()));
  ASSERT_NO_FATAL_FAILURE(
      start_program(service_config(), {{"dictionary.json", kDictionary}, {"snippets.json", kSnippets}}));
  ASSERT_NO_FATAL_FAILURE(dictate());

  bool pasted = spin_until([&] { return target->text() == kFinal; }, 30s);
  EXPECT_TRUE(pasted) << "the entry holds '" << target->text() << "'\n" << dunra->logs();

  auto transcribed = posts_to("/api/dunra/transcribe");
  ASSERT_EQ(transcribed.size(), 1u) << dunra->logs();
  expect_speech_upload(transcribed[0]);
  auto cleaned = posts_to("/api/dunra/cleanup");
  ASSERT_EQ(cleaned.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(cleaned[0].body, nullptr, false).value("text", ""), kSpoken);

  EXPECT_TRUE(spin_until([&] { return history_has(kFinal); }, 10s)) << read_text(dunra->data_dir() / "history.json");
  PageProbe probe(dunra->probe_socket());
  nlohmann::json stats = probe.eval("overlay", "return await window.dunra.invoke('get_stats')");
  ASSERT_TRUE(stats.is_object()) << stats.dump();
  EXPECT_EQ(stats.value("dictations", -1), 1) << stats.dump();
  EXPECT_EQ(stats.value("words", -1), 12) << stats.dump();
  EXPECT_EQ(stats.value("last", ""), kFinal) << stats.dump();
  EXPECT_TRUE(spin_until([&] { return dunra->log_text().find("[timing] words=") != std::string::npos; }, 10s));
  EXPECT_TRUE(timing_steps_add_up(dunra->log_text(), {"stop", "encode", "asr", "context", "cleanup",
                                                      "dictionary_snippets", "history", "paste"}));
}

TEST_F(DictationEndToEnd, InToggleModeAPressStartsAndTheNextPressStops) {
  service.on("/api/dunra/transcribe", FakeHttpReply::json(200, nlohmann::json{{"text", kSpoken}}.dump()));
  Config config = service_config("groq", false);
  config.hotkey_mode = "toggle";
  ASSERT_NO_FATAL_FAILURE(start_program(config));
  ASSERT_NO_FATAL_FAILURE(dictate(HotkeyMode::Toggle));

  bool pasted = spin_until([&] { return target->text() == kSpoken; }, 30s);
  EXPECT_TRUE(pasted) << "the entry holds '" << target->text() << "'\n" << dunra->logs();
  auto transcribed = posts_to("/api/dunra/transcribe");
  ASSERT_EQ(transcribed.size(), 1u) << dunra->logs();
  expect_speech_upload(transcribed[0]);
  EXPECT_TRUE(spin_until([&] { return history_has(kSpoken); }, 10s));
  EXPECT_TRUE(spin_until([&] { return dunra->log_text().find("[timing] words=") != std::string::npos; }, 10s));
  EXPECT_TRUE(timing_steps_add_up(dunra->log_text(), {"stop", "encode", "asr", "paste"}));
}

// Saving the settings while the hotkey is held ends the recording as its release would: the
// microphone stream closes, though the old key is still down.
TEST_F(DictationEndToEnd, SavingTheSettingsDuringAHeldRecordingEndsIt) {
  service.on("/api/dunra/transcribe", FakeHttpReply::json(200, nlohmann::json{{"text", kSpoken}}.dump()));
  ASSERT_NO_FATAL_FAILURE(start_program(service_config("groq", false)));
  ASSERT_EQ(run({"xdotool", "keydown", "F8"}, 5s), 0);
  struct LetGo {
    ~LetGo() { run({"xdotool", "keyup", "F8"}, 5s); }
  } let_go;
  ASSERT_TRUE(capture_running(10s)) << dunra->logs();
  PageProbe probe(dunra->probe_socket());
  ASSERT_TRUE(probe.wait_until_loaded("overlay")) << dunra->logs();
  nlohmann::json saved = probe.eval(
      "overlay",
      "const cfg = await window.dunra.invoke('get_config'); cfg.hotkey = 'F9';"
      " await window.dunra.invoke('save_config', {cfg}); return 'saved'");
  ASSERT_EQ(saved, "saved") << saved.dump() << "\n" << dunra->logs();
  EXPECT_TRUE(spin_until([] { return !program_records(); }, 5s)) << "the microphone is still open\n" << dunra->logs();
}

// The service drops every connection: after the retries the recording waits in "failed" and
// nothing is pasted. Once the service answers again, the main window's retry button recognises
// the saved recording through the same text steps and leaves the text on the clipboard, from
// where the user pastes it.
TEST_F(DictationEndToEnd, ARecordingTheServiceCouldNotTakeIsRetriedFromTheMainWindow) {
  service.on("/api/dunra/transcribe", FakeHttpReply::close());
  service.on("/api/dunra/cleanup", FakeHttpReply::json(200, nlohmann::json{{"text", kCleanedWithTrigger}}.dump()));
  ASSERT_NO_FATAL_FAILURE(
      start_program(service_config(), {{"dictionary.json", kDictionary}, {"snippets.json", kSnippets}}));
  ASSERT_NO_FATAL_FAILURE(dictate());

  // Three retries after 0.8, 2 and 4 s.
  ASSERT_TRUE(spin_until([&] { return dunra->log_text().find("ASR error [saved]") != std::string::npos; }, 30s))
      << dunra->logs();
  ASSERT_EQ(posts_to("/api/dunra/transcribe").size(), 4u);
  auto saved = files_in(dunra->data_dir() / "failed");
  ASSERT_EQ(saved.size(), 1u) << dunra->logs();
  EXPECT_EQ(saved[0].extension(), ".wav");
  const std::string recording = read_text(saved[0]);
  EXPECT_EQ(recording, posts_to("/api/dunra/transcribe").back().body);
  EXPECT_EQ(target->text(), "");
  EXPECT_FALSE(history_has(kFinal));

  service.on("/api/dunra/transcribe", FakeHttpReply::json(200, nlohmann::json{{"text", kSpoken}}.dump()));
  PageProbe probe(dunra->probe_socket());
  // The main window, opened, offers the retry when it gets the focus.
  ASSERT_TRUE(probe.show("menu"));
  ASSERT_TRUE(probe.wait_until_loaded("menu")) << dunra->logs();
  ASSERT_TRUE(probe.wait_for("menu",
                             "(window.dispatchEvent(new Event('focus')), "
                             "getComputedStyle(document.getElementById('retry-failed')).display !== 'none')"))
      << dunra->logs();
  probe.eval("menu", "document.getElementById('retry-failed').click(); return 0");

  EXPECT_TRUE(spin_until([&] { return dunra->log_text().find("retry_last_failed OK") != std::string::npos; }, 20s))
      << dunra->logs();
  auto transcribed = posts_to("/api/dunra/transcribe");
  ASSERT_EQ(transcribed.size(), 5u);
  EXPECT_EQ(transcribed[4].body, recording);
  EXPECT_TRUE(files_in(dunra->data_dir() / "failed").empty());
  // The history file follows the text on the writer's thread, as after a dictation.
  EXPECT_TRUE(spin_until([&] { return history_has(kFinal); }, 10s)) << read_text(dunra->data_dir() / "history.json");
  EXPECT_EQ(clipboard_text(), kFinal);
  EXPECT_EQ(target->text(), "");  // the retry sends no keys

  ASSERT_TRUE(target->focus(5s));
  ASSERT_EQ(run({"xdotool", "key", "ctrl+v"}, 5s), 0);
  EXPECT_TRUE(spin_until([&] { return target->text() == kFinal; }, 10s)) << "the entry holds '" << target->text() << "'";
}

// "Příkaz" and an instruction over text selected in the target window: the selection goes to the
// command service with the instruction, and its answer replaces the selection there.
TEST_F(DictationEndToEnd, ASpokenCommandRewritesTheSelectionInTheTargetWindow) {
  service.on("/api/dunra/transcribe",
             FakeHttpReply::json(200, nlohmann::json{{"text", "Příkaz: přelož do angličtiny"}}.dump()));
  service.on("/api/dunra/command", FakeHttpReply::json(200, nlohmann::json{{"text", " good day "}}.dump()));
  Config config = service_config();
  config.command_mode = true;
  ASSERT_NO_FATAL_FAILURE(start_program(config));
  target->set_text_selecting("Řekl: dobrý den", 6, 15);
  ASSERT_NO_FATAL_FAILURE(dictate());

  bool replaced = spin_until([&] { return target->text() == "Řekl: good day"; }, 30s);
  EXPECT_TRUE(replaced) << "the entry holds '" << target->text() << "'\n" << dunra->logs();
  auto commands = posts_to("/api/dunra/command");
  ASSERT_EQ(commands.size(), 1u) << dunra->logs();
  EXPECT_EQ(nlohmann::json::parse(commands[0].body, nullptr, false),
            (nlohmann::json{{"instruction", "přelož do angličtiny"}, {"text", "dobrý den"}}));
  EXPECT_EQ(commands[0].header("authorization"), std::string("Bearer ") + kToken);
  // Neither the cleanup nor the history is on this road.
  EXPECT_TRUE(posts_to("/api/dunra/cleanup").empty());
  EXPECT_FALSE(history_has("good day"));
}

// A number beyond the range of a double is no JSON the program can use: each attempt fails as
// an undecodable reply and is retried; after the last one the recording is kept.
TEST_F(DictationEndToEnd, AReplyOutsideTheNumberRangeEndsAsASavedRecording) {
  service.on("/api/dunra/transcribe", FakeHttpReply::json(200, "1e400"));
  ASSERT_NO_FATAL_FAILURE(start_program(service_config()));
  ASSERT_NO_FATAL_FAILURE(dictate());

  // Three retries after 0.8, 2 and 4 s.
  EXPECT_TRUE(spin_until([&] { return dunra->log_text().find("ASR error [saved]") != std::string::npos; }, 30s))
      << dunra->logs();
  EXPECT_NE(dunra->log_text().find("transcribe attempt 4 failed: error decoding response body: "), std::string::npos)
      << dunra->logs();
  EXPECT_NE(dunra->output_text().find("Dunra ASR error [saved]: ASRCODE:saved: "), std::string::npos)
      << dunra->logs();
  EXPECT_EQ(posts_to("/api/dunra/transcribe").size(), 4u);
  auto saved = files_in(dunra->data_dir() / "failed");
  ASSERT_EQ(saved.size(), 1u) << dunra->logs();
  EXPECT_EQ(saved[0].extension(), ".wav");
  EXPECT_EQ(read_text(saved[0]).substr(0, 4), "RIFF");
  EXPECT_EQ(target->text(), "");
  EXPECT_EQ(dunra->output_text().find("task failed"), std::string::npos) << dunra->logs();
  EXPECT_TRUE(dunra->running()) << "the program ended\n" << dunra->logs();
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
      service_config("soniox", false), {},
      {{"DUNRA_SONIOX_URL", live.base_url()}, {"DUNRA_CA_FILE", certificates.ca_file.string()}}));
  ASSERT_NO_FATAL_FAILURE(dictate());

  bool pasted = spin_until([&] { return target->text() == kLiveText; }, 30s);
  EXPECT_TRUE(pasted) << "the entry holds '" << target->text() << "'\n" << dunra->logs();
  auto keys = posts_to("/api/dunra/ephemeral");
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].header("authorization"), std::string("Bearer ") + kToken);
  EXPECT_TRUE(posts_to("/api/dunra/transcribe").empty());
  auto connections = live.connections();
  ASSERT_EQ(connections.size(), 1u);
  EXPECT_EQ(connections[0].authorization, "Bearer live-key-1");
  EXPECT_THAT(connections[0].start_message().value_or(""), ::testing::HasSubstr(R"({"api_key":"live-key-1",)"));
  std::size_t audio_bytes = 0;
  for (const auto& frame : connections[0].audio()) audio_bytes += frame.size();
  EXPECT_GT(audio_bytes, 16000u);  // more than a quarter of a second of speech
  EXPECT_TRUE(connections[0].ended());
  EXPECT_TRUE(spin_until([&] { return dunra->log_text().find("[timing] words=") != std::string::npos; }, 10s));
  EXPECT_TRUE(timing_steps_add_up(dunra->log_text(), {"live", "paste"}));
}

TEST_F(DictationEndToEnd, ALiveSessionTheServiceFinishedWhileTheKeyIsHeldClosesTheMicrophone) {
  constexpr const char* kEarlyText = "Hotovo dřív";
  service.on("/api/dunra/ephemeral", FakeHttpReply::json(200, R"({"api_key":"live-key-1"})"));
  TempDir certificates_dir;
  TestCertificates certificates = make_test_certificates(certificates_dir.path());
  FakeLiveServer live(certificates);
  LiveConnectionScript script;
  script.after_frames = {
      {3, {nlohmann::json{{"tokens", {{{"text", kEarlyText}, {"is_final", true}}}}, {"finished", true}}.dump()}}};
  live.script({script});
  ASSERT_NO_FATAL_FAILURE(start_program(
      service_config("soniox", false), {},
      {{"DUNRA_SONIOX_URL", live.base_url()}, {"DUNRA_CA_FILE", certificates.ca_file.string()}}));

  bool pasted = false;
  bool closed_while_held = false;
  ASSERT_TRUE(dictate_with_f8(sink, speech, HotkeyMode::Hold, [&] {
    pasted = spin_until([&] { return target->text() == kEarlyText; }, 20s);
    closed_while_held = pasted && spin_until([] { return !program_records(); }, 10s);
  }));
  EXPECT_TRUE(pasted) << "the entry holds '" << target->text() << "'\n" << dunra->logs();
  EXPECT_TRUE(closed_while_held) << "the program still records after its dictation ended\n" << dunra->logs();
  EXPECT_FALSE(program_records());
  EXPECT_EQ(live.connections().size(), 1u);
}

}  // namespace
}  // namespace dunra::desktop_test
