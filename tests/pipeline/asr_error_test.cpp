#include "pipeline/asr_error.h"

#include <gtest/gtest.h>

#include "capture/recording_serial.h"
#include "core/app.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_shell.h"
#include "pipeline/pipeline_test_env.h"

namespace dunra {

using namespace std::chrono_literals;

TEST(AsrErrorClassify, Table) {
  struct Case {
    const char* text;
    AsrErrorCode code;
  };
  const Case cases[] = {
      {"ASRCODE:auth: Soniox 401: invalid api key", AsrErrorCode::Auth},
      {"ASRCODE: server : x", AsrErrorCode::Server},
      {"ASRCODE:Auth: x", AsrErrorCode::Net},
      {"ASRCODE:billing", AsrErrorCode::Billing},
      {"ASRCODE:saved: backend HTTP 500", AsrErrorCode::Saved},
      {"ASRCODE:net: connection lost", AsrErrorCode::Net},
      {"ASRCODE:mic: x", AsrErrorCode::Net},
      {"ASRCODE:login: x", AsrErrorCode::Net},
      {"ASRCODE:", AsrErrorCode::Net},
      {"backend HTTP 502 Bad Gateway: ", AsrErrorCode::Net},
      {"upload failed: ASRCODE:auth: x", AsrErrorCode::Net},
      {" ASRCODE:auth: x", AsrErrorCode::Net},
      {"", AsrErrorCode::Net},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_asr_error(c.text), c.code) << c.text;
  EXPECT_EQ(classify_asr_error(with_asr_code(AsrErrorCode::Saved, "x")), AsrErrorCode::Saved);
}

TEST(AsrErrorReport, WritesStandardErrorAndLogLine) {
  PrivateDataDir data;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(report_asr_error("ASRCODE:billing: no credit"), AsrErrorCode::Billing);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Dunra ASR error [billing]: ASRCODE:billing: no credit\n");
  EXPECT_EQ(data.log_lines(), std::vector<std::string>{"ASR error [billing]: ASRCODE:billing: no credit"});
}

struct DictationErrorNotice : ::testing::Test {
  FakeShell shell;
  FakeClock clock;
  App app;
  DictationErrorNotice() {
    app.shell = &shell;
    app.clock = &clock;
    shell.set_visible("overlay", true);
  }
};

TEST_F(DictationErrorNotice, EachCodeShowsErrorThenHidesAfterItsDelay) {
  const std::pair<AsrErrorCode, Clock::Duration> cases[] = {
      {AsrErrorCode::Mic, 2800ms},    {AsrErrorCode::Login, 2800ms}, {AsrErrorCode::Net, 2800ms},
      {AsrErrorCode::Server, 2800ms}, {AsrErrorCode::Auth, 2800ms},  {AsrErrorCode::Billing, 2800ms},
      {AsrErrorCode::Saved, 4500ms},  {AsrErrorCode::Copied, 4500ms},
  };
  for (auto [code, delay] : cases) {
    shell.clear();
    auto before = clock.sleeps().size();
    show_dictation_error(app, code);
    EXPECT_EQ(shell.log(), (std::vector<std::string>{"emit dunra://state", "emit dunra://error", "hide overlay"}));
    auto events = shell.events();
    EXPECT_EQ(events[0].payload, "error");
    EXPECT_EQ(events[1].payload, asr_code_text(code));
    ASSERT_EQ(clock.sleeps().size(), before + 1);
    EXPECT_EQ(clock.sleeps().back(), delay) << asr_code_text(code);
  }
}

TEST_F(DictationErrorNotice, NewerRecordingKeepsItsOverlay) {
  clock.set_on_sleep([](Clock::Duration) { ++RECORDING_SERIAL; });
  show_dictation_error(app, AsrErrorCode::Net);
  EXPECT_EQ(shell.log(), (std::vector<std::string>{"emit dunra://state", "emit dunra://error"}));
  EXPECT_TRUE(shell.window("overlay").visible);
}

}  // namespace dunra
