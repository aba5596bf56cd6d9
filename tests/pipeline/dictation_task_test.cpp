#include "pipeline/dictation_task.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "capture/recording_serial.h"
#include "core/app.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_shell.h"
#include "fakes/inline_runtime.h"
#include "pipeline/ephemeral_key.h"
#include "pipeline/fake_command_service.h"
#include "pipeline/fake_focused_app.h"
#include "pipeline/fake_engines.h"
#include "pipeline/pipeline_test_env.h"
#include "pipeline/silence_phrases.h"
#include "pipeline/soniox_stream.h"
#include "fakes/fake_live_server.h"
#include "fakes/test_certificates.h"
#include "support/extra_ca.h"

#include <future>

namespace dunra {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::Not;

namespace {

struct DictationTask : ::testing::Test {
  PrivateDataDir data;
  FakeShell shell;
  FakeClock clock;
  FakeClipboard clipboard;
  FakeFocusedApp desktop{clipboard};
  FakeCommandService command;
  FakeUpload upload;
  FakeLive live;
  FakeOffline offline;
  FakeServiceKeys keys;
  EphemeralKeyCache key_cache;
  FakeCleanup cleanup;
  DictationTools tools{&upload, &live, &offline, &keys, &key_cache, &cleanup, &command};
  Receiver<AudioCommand> audio_rx;
  App app;
  Config settings;
  InlineRuntime runtime;  // last: its jobs (the warm-ups among them) end before what they use

  DictationTask() {
    auto [audio_tx, rx] = make_channel<AudioCommand>();
    audio_rx = std::move(rx);
    auto state = std::make_shared<DunraState>();
    state->audio_tx = audio_tx;
    state->capture_format = make_shared_guarded<CaptureFormat>();
    state->recording = std::make_shared<std::atomic<bool>>(true);
    state->config = make_shared_guarded<Config>();
    state->dictionary = make_shared_guarded<std::vector<DictEntry>>();
    state->snippets = make_shared_guarded<std::vector<Snippet>>();
    state->history = make_shared_guarded<std::vector<HistEntry>>();
    state->history_path = data.path() / "history.json";
    state->last_text = make_shared_guarded<std::string>();
    app.shell = &shell;
    app.clock = &clock;
    app.runtime = &runtime;
    app.clipboard = &clipboard;
    app.injector = &desktop;
    app.state = state;
    settings.auth_token = "token";
    shell.set_visible("overlay", true);
  }

  /// Runs one dictation whose capture starts at `rate` with `blocks` and then ends.
  void dictate(std::vector<SampleBlock> blocks = {SampleBlock(16000, 800)}, std::uint32_t rate = 48000) {
    auto [report_tx, report_rx] = make_channel<StartReport>(1);
    auto [samples_tx, samples_rx] = make_channel<SampleBlock>();
    report_tx.send(CaptureFormat{1, rate, SampleKind::F32});
    for (auto& b : blocks) samples_tx.send(std::move(b));
    samples_tx.reset();
    run(std::move(report_rx), std::move(samples_rx));
  }
  void run(Receiver<StartReport> report, Receiver<SampleBlock> samples) {
    app.state->recording->store(true);
    RecordingHandoff handoff{&app, std::move(report), std::move(samples), CaptureFormat{}, settings,
                             ++RECORDING_SERIAL};
    stop_and_process(std::move(handoff), tools);
  }

  std::vector<std::string> overlay_log() {
    std::vector<std::string> out;
    std::size_t state = 0, error = 0;
    auto events = shell.events();
    for (const auto& line : shell.log()) {
      if (line == "emit dunra://level") continue;
      if (line == "emit dunra://state") {
        while (events[state].name != "dunra://state") ++state;
        out.push_back("state " + events[state++].payload.get<std::string>());
      } else if (line == "emit dunra://error") {
        while (events[error].name != "dunra://error") ++error;
        out.push_back("error " + events[error++].payload.get<std::string>());
      } else {
        out.push_back(line);
      }
    }
    return out;
  }
  std::vector<HistEntry> history() { return app.state->history->value; }
  int stops_sent() {
    int stops = 0;
    for (auto cmd = audio_rx.try_recv().second; cmd; cmd = audio_rx.try_recv().second) {
      stops += std::holds_alternative<AudioStop>(*cmd);
    }
    return stops;
  }
  bool recording() { return app.state->recording->load(); }
};


TEST_F(DictationTask, NormalDictationCleansUpAppliesListsRecordsAndPastes) {
  upload.reply = std::string("teh brb jak se máš");
  app.state->dictionary->value = {{"teh", "the"}};
  app.state->snippets->value = {{"brb", "be right back"}};
  cleanup.prefix = "";
  desktop.on_paste = [&] {
    EXPECT_FALSE(recording());
    EXPECT_FALSE(shell.window("overlay").visible);
    EXPECT_EQ(history().size(), 1u);
  };
  dictate({SampleBlock(16000, 800)}, 44100);
  ASSERT_EQ(upload.calls.size(), 1u);
  EXPECT_EQ(upload.calls[0].samples, 16000u);
  EXPECT_EQ(upload.calls[0].rate, 44100u);  // the format of the start report
  EXPECT_EQ(upload.calls[0].dictionary, app.state->dictionary->value);
  EXPECT_EQ(cleanup.inputs, std::vector<std::string>{"teh brb jak se máš"});
  EXPECT_EQ(desktop.pastes(), std::vector<std::string>{"the be right back jak se máš"});
  EXPECT_EQ(overlay_log(), (std::vector<std::string>{"state cleanup", "hide overlay", "state done"}));
  EXPECT_EQ(shell.event_names().front(), "dunra://level");
  EXPECT_EQ(history().at(0).text, "the be right back jak se máš");
  EXPECT_EQ(app.state->last_text->value, "the be right back jak se máš");
  EXPECT_EQ(data.log_lines(), std::vector<std::string>{"[timing] words=5 cleanup_ms=0 paste_ms=45"});
  EXPECT_FALSE(recording());
  EXPECT_EQ(stops_sent(), 0);
}

TEST_F(DictationTask, ShortTextWithoutCleanupAndTranslationPhraseWithIt) {
  upload.reply = std::string("ahoj jak se");
  dictate();
  EXPECT_TRUE(cleanup.inputs.empty());
  EXPECT_EQ(desktop.pastes(), std::vector<std::string>{"ahoj jak se"});

  shell.clear();
  upload.reply = std::string("po rusky ahoj");
  dictate();
  EXPECT_EQ(cleanup.inputs.back(), "po rusky ahoj");
  auto events = shell.events();
  ASSERT_GE(events.size(), 3u);
  auto translate = std::find_if(events.begin(), events.end(), [](auto& e) { return e.name == "dunra://translate"; });
  ASSERT_NE(translate, events.end());
  EXPECT_EQ(translate->payload["code"], "ru");
  EXPECT_EQ((translate + 1)->payload, "cleanup");

  settings.cleanup = false;
  upload.reply = std::string("ahoj jak se máš");
  dictate();
  EXPECT_EQ(desktop.pastes().back(), "ahoj jak se máš");
  EXPECT_EQ(cleanup.inputs.size(), 1u);
}

TEST_F(DictationTask, EmptyResultsEndAfterHidingWithoutDone) {
  struct Case {
    const char* name;
    Result<std::string> reply;
    std::vector<DictEntry> dictionary;
  };
  const Case cases[] = {
      {"silent recording", std::string(""), {}},
      {"silence phrase", std::string("…Thanks for watching!"), {}},
      {"dictionary leaves only blanks", std::string("ehm"), {{"ehm", " "}}},
  };
  for (const auto& c : cases) {
    shell.clear();
    shell.set_visible("overlay", true);
    upload.reply = c.reply;
    app.state->dictionary->value = c.dictionary;
    dictate();
    EXPECT_EQ(overlay_log(), std::vector<std::string>{"hide overlay"}) << c.name;
    EXPECT_FALSE(recording()) << c.name;
  }
  EXPECT_TRUE(desktop.pastes().empty());
  EXPECT_TRUE(history().empty());
  EXPECT_EQ(data.log_lines(), std::vector<std::string>{"Dunra: zahozena Whisper halucinace na tichu: …Thanks for watching!"});
}

TEST_F(DictationTask, StartTimeoutFailureOrClosedChannelShowsMicAndStopsTheCapture) {
  for (int variant = 0; variant < 3; ++variant) {
    shell.clear();
    auto [report_tx, report_rx] = make_channel<StartReport>(1);
    auto [samples_tx, samples_rx] = make_channel<SampleBlock>();
    if (variant == 1) report_tx.send(fail("no device"));
    if (variant == 2) report_tx.reset();
    auto before = clock.now();
    run(std::move(report_rx), std::move(samples_rx));
    EXPECT_EQ(overlay_log(), (std::vector<std::string>{"state error", "error mic", "hide overlay"})) << variant;
    EXPECT_EQ(clock.sleeps().back(), 2800ms);
    if (variant == 0) {
      EXPECT_EQ(clock.now() - before, 2500ms + 2800ms);
    }
    EXPECT_FALSE(recording());
    EXPECT_EQ(stops_sent(), 1) << variant;
    EXPECT_FALSE(report_tx.send(CaptureFormat{})) << "a late report finds no receiver";
  }
  EXPECT_TRUE(upload.calls.empty());
}

TEST_F(DictationTask, StartWaitFindsAReportJustBeforeTheDeadline) {
  auto [report_tx, report_rx] = make_channel<StartReport>(1);
  clock.set_on_sleep([&](Clock::Duration) {
    if (clock.now() - Clock::TimePoint{} == 2495ms) report_tx.send(CaptureFormat{1, 16000, SampleKind::I16});
  });
  auto format = wait_capture_started(app, report_rx);
  ASSERT_TRUE(format);
  EXPECT_EQ(format->sample_rate, 16000u);
}

TEST_F(DictationTask, RecognitionErrorsShowTheirCodeForItsDelay) {
  const std::pair<const char*, std::pair<const char*, Clock::Duration>> cases[] = {
      {"ASRCODE:saved: backend HTTP 500", {"saved", 4500ms}},
      {"ASRCODE:auth: Soniox 401", {"auth", 2800ms}},
      {"ASRCODE:billing: credit", {"billing", 2800ms}},
      {"ASRCODE:server: 503", {"server", 2800ms}},
      {"Offline rezim neni stazeny.", {"net", 2800ms}},
  };
  ::testing::internal::CaptureStderr();
  for (const auto& [text, expected] : cases) {
    shell.clear();
    upload.reply = fail(text);
    dictate();
    EXPECT_EQ(overlay_log(), (std::vector<std::string>{"state error", std::string("error ") + expected.first,
                                                       "hide overlay"}));
    EXPECT_EQ(clock.sleeps().back(), expected.second) << text;
    EXPECT_FALSE(recording());
  }
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(data.log_lines().front(), "ASR error [saved]: ASRCODE:saved: backend HTTP 500");
  EXPECT_TRUE(desktop.pastes().empty());
  EXPECT_EQ(stops_sent(), 0);  // the upload's recording had already ended
}

TEST_F(DictationTask, NewerRecordingKeepsItsOverlay) {
  upload.during = [] { ++RECORDING_SERIAL; };
  dictate();
  EXPECT_EQ(overlay_log(), std::vector<std::string>{"state done"});

  shell.clear();
  upload.during = nullptr;
  upload.reply = fail("network down");
  clock.set_on_sleep([](Clock::Duration d) {
    if (d == 2800ms) ++RECORDING_SERIAL;
  });
  ::testing::internal::CaptureStderr();
  dictate();
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(overlay_log(), (std::vector<std::string>{"state error", "error net"}));
}

TEST_F(DictationTask, FailedPasteEndsWithErrorAndKeepsTheHistoryEntry) {
  clipboard.writable = false;
  ::testing::internal::CaptureStderr();
  dictate();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Dunra paste error: clipboard owned by nobody\n");
  EXPECT_TRUE(desktop.pastes().empty());
  EXPECT_EQ(overlay_log().front(), "hide overlay");
  EXPECT_EQ(overlay_log().back(), "hide overlay");
  // The overlay was hidden for the paste and comes back for the error display.
  auto events = shell.events();
  ASSERT_EQ(events.back().name, "dunra://error");
  EXPECT_EQ(events.back().payload, "net");
  EXPECT_TRUE(events.back().overlay_visible);
  EXPECT_EQ(history().at(0).text, "ahoj");
  EXPECT_THAT(data.log_lines(), Contains("paste error: clipboard owned by nobody"));
  EXPECT_THAT(data.log_lines(), Not(Contains(::testing::StartsWith("[timing]"))));
}

// No chord reaches the focused window: the text waits on the clipboard, the overlay says so, the
// history keeps it, and nothing counts the dictation as pasted.
TEST_F(DictationTask, AChordThatReachesNobodyLeavesTheTextCopiedAndNoSuccess) {
  desktop.reachable = false;
  dictate();
  EXPECT_TRUE(desktop.pastes().empty());
  EXPECT_EQ(clipboard.text, "ahoj");
  auto events = shell.events();
  ASSERT_EQ(events.back().name, "dunra://error");
  EXPECT_EQ(events.back().payload, "copied");
  EXPECT_TRUE(events.back().overlay_visible);
  EXPECT_THAT(overlay_log(), Not(Contains("state done")));
  EXPECT_EQ(history().at(0).text, "ahoj");
  EXPECT_THAT(data.log_lines(), Contains("paste: nevloženo, text zůstal ve schránce — no window takes synthetic keys"));
  EXPECT_THAT(data.log_lines(), Not(Contains(::testing::StartsWith("[timing]"))));
}

TEST_F(DictationTask, WhateverEscapesClearsTheFlagHidesTheOverlayAndStopsTheCapture) {
  upload.during = [] { throw std::filesystem::filesystem_error("status", std::make_error_code(std::errc::io_error)); };
  dictate();
  EXPECT_FALSE(recording());
  EXPECT_FALSE(shell.window("overlay").visible);
  EXPECT_EQ(stops_sent(), 1);
  ASSERT_EQ(data.log_lines().size(), 1u);
  EXPECT_TRUE(data.log_lines()[0].starts_with("dictation failed: ")) << data.log_lines()[0];

  // Once a newer recording began, its flag and overlay are left alone.
  shell.set_visible("overlay", true);
  upload.during = [this] {
    ++RECORDING_SERIAL;
    app.state->recording->store(true);
    throw std::runtime_error("late");
  };
  dictate();
  EXPECT_TRUE(recording());
  EXPECT_TRUE(shell.window("overlay").visible);
  EXPECT_EQ(stops_sent(), 0);
}

TEST_F(DictationTask, CommandKeywordRunsCommandModeOnlyWhenSwitchedOn) {
  upload.reply = std::string("příkaz přelož to do angličtiny");
  desktop.selection = "Dobrý den";
  command.reply = std::string("Good day");
  settings.command_mode = true;
  dictate();
  ASSERT_EQ(command.calls.size(), 1u);
  EXPECT_EQ(command.calls[0].instruction, "přelož to do angličtiny");
  EXPECT_EQ(desktop.pastes(), std::vector<std::string>{"Good day"});
  EXPECT_TRUE(history().empty());
  EXPECT_TRUE(cleanup.inputs.empty());
  EXPECT_FALSE(recording());

  settings.command_mode = false;
  dictate();
  EXPECT_EQ(command.calls.size(), 1u);
  EXPECT_EQ(cleanup.inputs, std::vector<std::string>{"příkaz přelož to do angličtiny"});
}

TEST_F(DictationTask, OfflineEngineGetsSixteenKilohertzWavOfSpeechOnly) {
  settings.asr = "local";
  settings.language = "cs";
  dictate({SampleBlock(48000, 800)}, 48000);
  EXPECT_EQ(offline.wav_sizes, std::vector<std::size_t>{44 + 2 * 16000});
  EXPECT_EQ(offline.languages, std::vector<std::string>{"cs"});
  EXPECT_EQ(desktop.pastes(), std::vector<std::string>{"offline"});
  EXPECT_EQ(overlay_log(), (std::vector<std::string>{"state cleanup", "hide overlay", "state done"}));

  shell.clear();
  dictate({SampleBlock(14399, 800)}, 48000);  // shorter than 0.3 s
  dictate({SampleBlock(48000, 30)}, 48000);   // below the speech level
  EXPECT_EQ(offline.wav_sizes.size(), 1u);
  EXPECT_EQ(overlay_log(), (std::vector<std::string>{"hide overlay", "hide overlay"}));
}

TEST_F(DictationTask, EngineNamesAreExact) {
  for (const char* asr : {"Soniox", "soniox ", "groq", ""}) {
    settings.asr = asr;
    dictate();
  }
  EXPECT_EQ(upload.calls.size(), 4u);
  EXPECT_TRUE(live.keys.empty());
}

TEST_F(DictationTask, LiveWithOwnKeyNeverAsksTheServiceAndItsErrorStands) {
  settings.asr = "soniox";
  settings.soniox_key = "own-key";
  dictate();
  EXPECT_EQ(live.keys, std::vector<std::string>{"own-key"});
  EXPECT_EQ(desktop.pastes(), std::vector<std::string>{"živě"});
  EXPECT_EQ(stops_sent(), 1);

  live.reply = fail("ASRCODE:auth: Soniox 401");
  ::testing::internal::CaptureStderr();
  dictate({SampleBlock(96000, 800)});
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(keys.issued, 0);
  EXPECT_TRUE(upload.calls.empty());
  EXPECT_EQ(stops_sent(), 1);
  EXPECT_EQ(shell.events().back().payload, "auth");
}

TEST_F(DictationTask, LiveWithServiceKeyFallsBackToUploadFromThreeTenthsOfASecond) {
  settings.asr = "soniox";
  live.reply = fail("ASRCODE:net: connection lost");
  ::testing::internal::CaptureStderr();
  dictate({SampleBlock(9600, 800)});
  EXPECT_TRUE(upload.calls.empty());
  EXPECT_EQ(shell.events().back().payload, "net");

  shell.clear();
  dictate({SampleBlock(14400, 800)});
  ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(upload.calls.size(), 1u);
  EXPECT_EQ(upload.calls[0].samples, 14400u);
  EXPECT_EQ(upload.calls[0].rate, 48000u);
  EXPECT_EQ(live.keys, (std::vector<std::string>{"temp-key", "temp-key"}));
  EXPECT_THAT(data.log_lines(),
              Contains("Soniox selhal mid-stream [net] (ASRCODE:net: connection lost) -> fallback Groq (14400 vzorků)"));
  EXPECT_EQ(overlay_log(), (std::vector<std::string>{"state cleanup", "hide overlay", "state done"}));
  EXPECT_EQ(stops_sent(), 2);
}

TEST_F(DictationTask, ServiceKeyIsReusedFor239Seconds) {
  settings.asr = "soniox";
  dictate();
  clock.advance(239s);
  dictate();
  EXPECT_EQ(keys.issued, 1);
  clock.advance(1s);
  dictate();
  EXPECT_EQ(keys.issued, 2);
}

TEST_F(DictationTask, AServiceKeyTheLiveServiceRefusedIsNotUsedAgain) {
  settings.asr = "soniox";
  live.reply = fail("ASRCODE:auth: Soniox 401: invalid api key");
  ::testing::internal::CaptureStderr();
  dictate();
  ::testing::internal::GetCapturedStderr();
  live.reply = std::string("živě");
  dictate();
  EXPECT_EQ(keys.issued, 2);
  live.reply = fail("ASRCODE:server: Soniox 500: x");
  ::testing::internal::CaptureStderr();
  dictate();
  ::testing::internal::GetCapturedStderr();
  dictate();
  EXPECT_EQ(keys.issued, 2);
}

TEST_F(DictationTask, WithoutAServiceKeyTheRecordingIsUploaded) {
  settings.asr = "soniox";
  settings.auth_token = "  ";
  dictate();
  EXPECT_EQ(keys.issued, 0);
  EXPECT_EQ(upload.calls.size(), 1u);
  EXPECT_TRUE(live.keys.empty());
  EXPECT_EQ(data.log_lines().front().rfind("Soniox ephemeral selhal (ephemeral: ", 0), 0u);

  settings.auth_token = "token";
  keys.reply = std::string("   ");
  dictate();
  EXPECT_THAT(data.log_lines(), Contains("Soniox ephemeral selhal (ephemeral: prázdný api_key) -> fallback Groq"));
  EXPECT_EQ(upload.calls.size(), 2u);
}

// The connections of the calls after the recording are opened while the user speaks: the
// upload's unless another engine recognises, the cleanup's when cleanup is on.
TEST_F(DictationTask, WarmsTheConnectionsOfTheCallsItWillMake) {
  struct Case {
    const char* asr;
    bool cleanup;
    int upload_warm_ups;
    int cleanup_warm_ups;
  } cases[] = {
      {"groq", true, 1, 1},
      {"groq", false, 1, 0},
      {"soniox", true, 0, 1},
      {"local", false, 0, 0},
  };
  for (const auto& c : cases) {
    upload.warm_ups = 0;
    cleanup.warm_ups = 0;
    settings.asr = c.asr;
    settings.soniox_key = "key";
    settings.cleanup = c.cleanup;
    dictate();
    runtime.drain();
    EXPECT_EQ(upload.warm_ups, c.upload_warm_ups) << c.asr << " " << c.cleanup;
    EXPECT_EQ(cleanup.warm_ups, c.cleanup_warm_ups) << c.asr << " " << c.cleanup;
  }
}


// The dictation with the real live session, against the loopback live server.
struct LiveDictation : DictationTask {
  TempDir dir;
  TestCertificates certificates = make_test_certificates(dir.path());
  FakeLiveServer server{certificates};
  SonioxLive soniox{SonioxLink{server.base_url() + "/transcribe-websocket"}};

  LiveDictation() {
    set_extra_ca_file(certificates.ca_file.string());
    tools.live = &soniox;
    settings.asr = "soniox";
    clock.hold_time_below(50ms);  // the session's polls; the drain moves with the pump below
  }
  ~LiveDictation() override { set_extra_ca_file(""); }

  /// Runs one dictation on another thread while the time moves on (the drain's deadline), with
  /// `blocks` queued at 16 kHz; the recording ends with them unless `still_speaking`, when its
  /// sender stays open until the dictation has ended.
  void dictate_live(std::vector<SampleBlock> blocks, bool still_speaking = false) {
    auto [report_tx, report_rx] = make_channel<StartReport>(1);
    auto [samples_tx, samples_rx] = make_channel<SampleBlock>();
    report_tx.send(CaptureFormat{1, 16000, SampleKind::F32});
    for (auto& b : blocks) samples_tx.send(std::move(b));
    if (!still_speaking) samples_tx.reset();
    auto done = std::async(std::launch::async, [&, report = std::move(report_rx), samples = std::move(samples_rx)]() mutable {
      run(std::move(report), std::move(samples));
    });
    for (int i = 0; i < 2000 && done.wait_for(5ms) != std::future_status::ready; ++i) clock.advance(20ms);
    ASSERT_EQ(done.wait_for(10s), std::future_status::ready) << "the dictation did not end";
  }
};

constexpr const char* kLiveFinished = R"({"tokens":[{"text":"Hotovo dřív","is_final":true}],"finished":true})";


TEST_F(LiveDictation, ASessionTheServiceFinishedWhileTheUserSpeaksStopsTheCapture) {
  LiveConnectionScript finish_early;
  finish_early.after_frames = {{1, {kLiveFinished}}};
  server.script({finish_early});
  dictate_live({SampleBlock(1920, 5), SampleBlock(1920, 6)}, true);
  EXPECT_EQ(desktop.pastes(), std::vector<std::string>{"Hotovo dřív"});
  EXPECT_FALSE(recording());
  EXPECT_EQ(stops_sent(), 1);
}

TEST_F(LiveDictation, ARefusedOrSilentSessionWithAServiceKeyIsUploadedAtOnce) {
  struct Case {
    const char* name;
    LiveConnectionScript script;
    const char* code;
    bool key_kept;
  };
  LiveConnectionScript refuse;
  refuse.refuse = 401;
  const Case cases[] = {
      {"upgrade refused", refuse, "auth", false},
      {"no reply at all", LiveConnectionScript{}, "server", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.script({c.script});
    std::size_t connections = server.connections().size();
    std::size_t uploads = upload.calls.size();
    dictate_live({SampleBlock(16000, 800)});
    EXPECT_EQ(server.connections().size(), connections + 1) << "no reconnect";
    EXPECT_THAT(clock.sleeps(), Not(Contains(200ms))) << "no back-off";
    ASSERT_EQ(upload.calls.size(), uploads + 1);
    EXPECT_EQ(upload.calls.back().samples, 16000u);
    EXPECT_EQ(desktop.pastes().back(), "ahoj");
    EXPECT_THAT(data.log_lines(),
                Contains(::testing::StartsWith(std::string("Soniox selhal mid-stream [") + c.code + "]")));
    EXPECT_EQ(key_cache.fresh(clock.now()).has_value(), c.key_kept);
  }
  EXPECT_EQ(stops_sent(), 2);
}

TEST_F(LiveDictation, ARefusedOrSilentSessionWithTheUsersOwnKeyShowsItsError) {
  LiveConnectionScript refuse;
  refuse.refuse = 403;
  const std::pair<LiveConnectionScript, const char*> cases[] = {{refuse, "auth"}, {LiveConnectionScript{}, "server"}};
  settings.soniox_key = "own-key";
  for (const auto& [script, code] : cases) {
    shell.clear();
    server.script({script});
    ::testing::internal::CaptureStderr();
    dictate_live({SampleBlock(16000, 800)});
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(shell.events().back().payload, code);
  }
  EXPECT_EQ(server.connections().size(), 2u);
  EXPECT_TRUE(upload.calls.empty());
  EXPECT_EQ(keys.issued, 0);
}

TEST(SilencePhrases, Table) {
  const std::pair<const char*, bool> cases[] = {
      {"Titulky vytvořil tým překladatelů", true},
      {"…Thanks for watching!", true},
      {"– thank you for watching –", true},
      {"  \"Please subscribe.\" ", true},
      {"SUBTITLES BY someone", true},
      {"thanks for watching the kids", false},
      {"Díky, titulky vytvořil Petr", false},
      {"ahoj", false},
      {"...", false},
      {"", false},
  };
  for (auto [text, dropped] : cases) EXPECT_EQ(is_hallucination(text), dropped) << text;
}

}  // namespace
}  // namespace dunra
