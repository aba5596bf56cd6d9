// Throughput of resampling and WAV encoding for a minute of 48 kHz audio, and the dictation
// task's own time from the end of the samples to the paste call with engines that answer at once.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "fakes/fake_shell.h"
#include "pipeline/fake_command_service.h"
#include "pipeline/fake_focused_app.h"
#include "pipeline/fake_engines.h"
#include "capture/recording_serial.h"
#include "core/app.h"
#include "pipeline/dictation_task.h"
#include "pipeline/ephemeral_key.h"
#include "pipeline/resample.h"
#include "pipeline/wav.h"
#include "support/clock.h"
#include "support/runtime_pool.h"
#include "test_env.h"

namespace dunra {
namespace {

std::vector<std::int16_t> tone(std::size_t n, std::uint32_t rate) {
  std::vector<std::int16_t> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440 * i / rate));
  return out;
}

void BM_Resample60sAt48k(benchmark::State& state) {
  auto minute = tone(60 * 48000, 48000);
  for (auto _ : state) benchmark::DoNotOptimize(resample_to_16k(minute, 48000));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(minute.size()));
  state.counters["audio_s_per_s"] = benchmark::Counter(60.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Resample60sAt48k)->Unit(benchmark::kMillisecond);

void BM_EncodeWav60s(benchmark::State& state) {
  auto minute = resample_to_16k(tone(60 * 48000, 48000), 48000);
  for (auto _ : state) benchmark::DoNotOptimize(encode_wav(minute));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(44 + 2 * minute.size()));
  state.counters["audio_s_per_s"] = benchmark::Counter(60.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EncodeWav60s)->Unit(benchmark::kMillisecond);

// Notes when the paste puts its text on the clipboard: the start of paste_text.
class TimedClipboard : public FakeClipboard {
 public:
  Result<void> write_text(const std::string& value) override {
    written_at = std::chrono::steady_clock::now();
    return FakeClipboard::write_text(value);
  }
  std::atomic<std::chrono::steady_clock::time_point> written_at;
};

// From the moment the audio worker drops the sample sender to the moment the paste begins.
void BM_EndOfSamplesToPaste(benchmark::State& state) {
  TempDir home;
  ScopedHome home_env(home.path().string());
  FakeShell shell;
  RuntimePool runtime(4, 4);
  TimedClipboard clipboard;
  FakeFocusedApp desktop{clipboard};
  FakeCommandService command;
  FakeUpload upload;
  upload.reply = std::string("ahoj jak se dnes máš");
  FakeLive live;
  FakeOffline offline;
  FakeServiceKeys keys;
  EphemeralKeyCache cache;
  FakeCleanup cleanup;
  DictationTools tools{&upload, &live, &offline, &keys, &cache, &cleanup, &command};
  auto [audio_tx, audio_rx] = make_channel<AudioCommand>();
  App app;
  app.shell = &shell;
  app.clock = &system_clock();
  app.runtime = &runtime;
  app.clipboard = &clipboard;
  app.injector = &desktop;
  app.state = std::make_shared<DunraState>();
  app.state->audio_tx = audio_tx;
  app.state->recording = std::make_shared<std::atomic<bool>>(false);
  app.state->config = make_shared_guarded<Config>();
  app.state->dictionary = make_shared_guarded<std::vector<DictEntry>>({{"teh", "the"}});
  app.state->snippets = make_shared_guarded<std::vector<Snippet>>({{"brb", "be right back"}});
  app.state->history = make_shared_guarded<std::vector<HistEntry>>();
  app.state->history_path = home.path() / "history.json";
  app.state->last_text = make_shared_guarded<std::string>();
  const SampleBlock second = tone(48000, 48000);

  for (auto _ : state) {
    auto [report_tx, report_rx] = make_channel<StartReport>(1);
    auto [samples_tx, samples_rx] = make_channel<SampleBlock>();
    report_tx.send(CaptureFormat{1, 48000, SampleKind::F32});
    samples_tx.send(second);
    app.state->recording->store(true);
    RecordingHandoff handoff{&app, std::move(report_rx), std::move(samples_rx), CaptureFormat{}, Config{},
                             ++RECORDING_SERIAL};
    std::thread task([&] { stop_and_process(std::move(handoff), tools); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the task is collecting now
    auto ended_at = std::chrono::steady_clock::now();
    samples_tx.reset();
    task.join();
    state.SetIterationTime(std::chrono::duration<double>(clipboard.written_at.load() - ended_at).count());
  }
}
BENCHMARK(BM_EndOfSamplesToPaste)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(50);

}  // namespace
}  // namespace dunra

BENCHMARK_MAIN();
