#include "pipeline/test_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <thread>
#include <variant>

#include "capture/recording_serial.h"
#include "fakes/test_app.h"
#include "pipeline/dictation_task.h"
#include "pipeline/fake_engines.h"

namespace dunra {

using namespace std::chrono_literals;

namespace {

enum class StartAnswer { Started, Failed, Silent };

// The audio worker as the test sees it: answers Start with a report and the configured blocks,
// and ends the sample channel on Stop. Commands are kept in arrival order. The virtual clock
// waits at each sleep until the worker has answered its first Start (each test sends one before
// it sleeps), so the start wait cannot time out before the worker thread ran.
class FakeAudioWorker {
 public:
  FakeAudioWorker(FakeClock& clock, Receiver<AudioCommand> commands, StartAnswer answer,
                  std::vector<SampleBlock> blocks)
      : clock_(clock), thread_([this, rx = std::move(commands), answer, blocks = std::move(blocks)]() mutable {
          serve(rx, answer, blocks);
        }) {
    clock_.set_on_sleep([this](Clock::Duration) {
      std::unique_lock lock(mutex_);
      answered_.wait(lock, [this] { return start_answered_; });
    });
  }
  ~FakeAudioWorker() {
    join();
    clock_.set_on_sleep(nullptr);
  }

  /// Waits for the worker to see its channel close.
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  std::vector<std::string> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  void serve(Receiver<AudioCommand>& rx, StartAnswer answer, const std::vector<SampleBlock>& blocks) {
    Sender<SampleBlock> samples;
    Sender<StartReport> report;  // held, unanswered, for a Silent start
    while (auto command = rx.recv()) {
      if (auto* start = std::get_if<AudioStart>(&*command)) {
        note("Start");
        samples = std::move(start->samples);
        report = std::move(start->report);
        if (answer == StartAnswer::Failed) report.send(fail("device busy"));
        if (answer == StartAnswer::Started) {
          for (const auto& block : blocks) samples.send(block);
          report.send(CaptureFormat{1, 16000, SampleKind::I16});
        }
        mark_answered();
      } else if (std::holds_alternative<AudioStop>(*command)) {
        note("Stop");
        samples.reset();
      }
    }
  }
  void note(std::string name) {
    std::lock_guard lock(mutex_);
    seen_.push_back(std::move(name));
  }
  void mark_answered() {
    {
      std::lock_guard lock(mutex_);
      start_answered_ = true;
    }
    answered_.notify_all();
  }

  FakeClock& clock_;
  std::mutex mutex_;
  std::condition_variable answered_;
  std::vector<std::string> seen_;
  bool start_answered_ = false;
  std::thread thread_;
};

void set_cleanup_in(DunraState& state, bool on) {
  std::lock_guard lock(state.config->mutex);
  state.config->value.cleanup = on;
}

struct TestRecord : ::testing::Test {
  TestApp t;
  FakeUpload upload;
  FakeCleanup cleanup;
  std::optional<FakeAudioWorker> worker;

  TestRecord() { upload.reply = std::string("teh brb jak se máš"); }
  ~TestRecord() override { stop_worker(); }

  void start_worker(StartAnswer answer = StartAnswer::Started,
                    std::vector<SampleBlock> blocks = {SampleBlock(16000, 900), SampleBlock(8000, 900)}) {
    worker.emplace(t.clock, std::move(t.audio_rx), answer, std::move(blocks));
  }
  /// Closes the audio channel (the state's sender is the last one left) and waits for the worker.
  void stop_worker() {
    t.runtime.drain();
    t.state().audio_tx.reset();
    if (worker) worker->join();
  }
  void set_cleanup(bool on) { set_cleanup_in(t.state(), on); }
  std::vector<std::string> states() {
    std::vector<std::string> out;
    for (const auto& e : t.shell.events()) {
      if (e.name == "dunra://state") out.push_back(e.payload.get<std::string>());
    }
    return out;
  }
  bool recording() { return t.state().recording->load(); }
};

TEST_F(TestRecord, RecordsFourSecondsThenCleansUpAndAppliesTheLists) {
  set_cleanup(true);
  cleanup.prefix = "";
  t.state().dictionary->value = {{"teh", "the"}};
  t.state().snippets->value = {{"brb", "be right back"}};
  start_worker();
  const auto serial = RECORDING_SERIAL.load();
  upload.during = [&] {
    EXPECT_TRUE(recording());
    EXPECT_TRUE(t.shell.window("overlay").visible);
  };

  auto text = test_record(t.app, upload, cleanup);
  stop_worker();

  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, "the be right back jak se máš");
  EXPECT_EQ(cleanup.inputs, std::vector<std::string>{"teh brb jak se máš"});  // before the lists
  ASSERT_EQ(upload.calls.size(), 1u);
  EXPECT_EQ(upload.calls[0].samples, 24000u);  // every block up to the Stop
  EXPECT_EQ(upload.calls[0].rate, 16000u);     // the format the worker reported
  EXPECT_EQ(worker->seen(), (std::vector<std::string>{"Start", "Stop"}));
  auto sleeps = t.clock.sleeps();
  EXPECT_NE(std::find(sleeps.begin(), sleeps.end(), Clock::Duration(4s)), sleeps.end());
  EXPECT_EQ(states(), (std::vector<std::string>{"recording", "cleanup"}));
  auto log = t.shell.log();
  auto shown = std::find(log.begin(), log.end(), "show overlay");
  auto hidden = std::find(log.begin(), log.end(), "hide overlay");
  EXPECT_LT(shown, hidden);
  EXPECT_NE(hidden, log.end());
  EXPECT_FALSE(t.shell.window("overlay").visible);
  EXPECT_FALSE(recording());
  EXPECT_EQ(RECORDING_SERIAL.load(), serial + 1);
  EXPECT_TRUE(t.state().history->value.empty());
  EXPECT_TRUE(t.injector.typed().empty());
}

TEST_F(TestRecord, WithCleanupOffTheTextGoesStraightToTheLists) {
  set_cleanup(false);
  t.state().snippets->value = {{"brb", "be right back"}};
  start_worker();
  auto text = test_record(t.app, upload, cleanup);
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, "teh be right back jak se máš");
  EXPECT_TRUE(cleanup.inputs.empty());
  EXPECT_EQ(states(), std::vector<std::string>{"recording"});
}

TEST_F(TestRecord, ASecondTestWhileOneRunsIsRejectedAndLeavesTheFirstAlone) {
  start_worker();
  std::optional<Result<std::string>> second;
  upload.during = [&] {
    if (!second) second = test_record(t.app, upload, cleanup);
  };
  auto first = test_record(t.app, upload, cleanup);
  stop_worker();
  ASSERT_TRUE(second);
  ASSERT_FALSE(*second);
  EXPECT_EQ(second->error(), "Dunra už nahrává.");
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(upload.calls.size(), 1u);
  EXPECT_EQ(worker->seen(), (std::vector<std::string>{"Start", "Stop"}));
  EXPECT_FALSE(recording());
}

TEST_F(TestRecord, AMicrophoneThatDoesNotStartClearsTheFlagAndShowsNothing) {
  struct Case {
    const char* name;
    std::optional<StartAnswer> answer;  // nullopt: no worker, the send fails
    const char* error;
  };
  const char* not_opened = "Mikrofon se nepodařilo otevřít — zkontroluj připojení/oprávnění.";
  for (const Case& c : {Case{"worker gone", std::nullopt, "Nepodařilo se spustit mikrofon."},
                        Case{"failed start", StartAnswer::Failed, not_opened},
                        Case{"no report", StartAnswer::Silent, not_opened}}) {
    SCOPED_TRACE(c.name);
    TestApp app;
    std::optional<FakeAudioWorker> audio;
    if (c.answer) audio.emplace(app.clock, std::move(app.audio_rx), *c.answer, std::vector<SampleBlock>{});
    else app.audio_rx = {};

    auto text = test_record(app.app, upload, cleanup);
    app.runtime.drain();
    app.state().audio_tx.reset();
    if (audio) audio->join();

    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), c.error);
    EXPECT_FALSE(app.state().recording->load());
    EXPECT_TRUE(app.shell.log().empty());  // no overlay, no event
    if (audio) {
      EXPECT_EQ(audio->seen(), std::vector<std::string>{"Start"});  // no Stop
    }
    if (c.answer == StartAnswer::Silent) {
      auto sleeps = app.clock.sleeps();
      EXPECT_GE(std::accumulate(sleeps.begin(), sleeps.end(), Clock::Duration{}), Clock::Duration(2500ms));
    }
  }
  EXPECT_TRUE(upload.calls.empty());
}

TEST_F(TestRecord, NothingHeardOrAFailedRecognitionEndsWithTheEmptyTextAdvice) {
  for (Result<std::string> reply : {Result<std::string>(" \n "), Result<std::string>(fail("backend HTTP 500: x"))}) {
    TestApp app;
    FakeAudioWorker audio(app.clock, std::move(app.audio_rx), StartAnswer::Started, {SampleBlock(100, 0)});
    upload.reply = reply;
    set_cleanup_in(app.state(), true);
    auto text = test_record(app.app, upload, cleanup);
    app.runtime.drain();
    app.state().audio_tx.reset();
    audio.join();

    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(),
              "Nic jsem nezachytil. Zkontroluj mikrofon: Nastavení zvuku → Vstup → vyber mikrofon a zapni ho. "
              "A mluv během 4 s.");
    EXPECT_FALSE(app.state().recording->load());
    EXPECT_FALSE(app.shell.window("overlay").visible);
    EXPECT_EQ(app.shell.log().back(), "hide overlay");
  }
  EXPECT_TRUE(cleanup.inputs.empty());  // an empty text is not cleaned up
}

TEST(TestRecordCommands, AnswerAClearErrorBeforeStartUpSetTheEngines) {
  if (dictation_tools()) GTEST_SKIP() << "the engines are set in this process";
  TestApp t;
  CommandTable table;
  register_capture_commands(table);
  register_pipeline_commands(table);
  for (const char* name : {"test_record", "retry_last_failed"}) {
    auto reply = t.invoke(table, name);
    ASSERT_FALSE(reply) << name;
    EXPECT_EQ(reply.error(), kDictationToolsMissing);
  }
  EXPECT_FALSE(t.state().recording->load());
}

}  // namespace
}  // namespace dunra
