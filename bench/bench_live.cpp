// The live engine's time from the last audio sample to the final text, against a loopback live
// server that answers at once: the whole time, the drain waits the session must keep (none after
// `finished`; 230 ms after a last reply without it), and the program's own time, the rest.
#include <benchmark/benchmark.h>

#include <chrono>
#include <future>

#include "core/app.h"
#include "fakes/fake_live_server.h"
#include "fakes/fake_shell.h"
#include "fakes/test_certificates.h"
#include "pipeline/soniox_stream.h"
#include "support/clock.h"
#include "support/extra_ca.h"
#include "test_env.h"

namespace dunra {
namespace {

using namespace std::chrono_literals;

void last_sample_to_final_text(benchmark::State& state, const std::string& last_reply,
                               std::chrono::milliseconds prescribed) {
  TempDir home;
  ScopedEnv home_env("HOME", home.path().string());  // the session's log lines stay in here
  TestCertificates certificates = make_test_certificates(home.path());
  set_extra_ca_file(certificates.ca_file.string());
  FakeLiveServer server(certificates);
  LiveConnectionScript script;
  script.on_end = {{last_reply}};
  server.script({script});
  FakeShell shell;
  App app;
  app.shell = &shell;
  app.clock = &system_clock();
  Config settings;
  settings.soniox_key = "bench";
  settings.language = "cs";
  const SonioxLink link{server.base_url() + "/transcribe-websocket"};
  double own_ms = 0;

  for (auto _ : state) {
    auto [mic, samples] = make_channel<SampleBlock>();
    std::vector<std::int16_t> all;
    std::size_t before = server.connections().size();
    auto session = std::async(std::launch::async, [&] {
      return stream_to_soniox(app, settings, CaptureFormat{1, 48000, SampleKind::F32}, samples, all, link);
    });
    for (int block = 0; block < 50; ++block) mic.send(SampleBlock(960, static_cast<std::int16_t>(block * 100)));
    // A second of audio has reached the server before the recording ends.
    server.wait_until([&](const auto& c) {
      std::size_t bytes = 0;
      if (c.size() > before) {
        for (const auto& frame : c.back().audio()) bytes += frame.size();
      }
      return bytes >= 48000 * 2 - 3840;
    });
    auto last_sample = std::chrono::steady_clock::now();
    mic.reset();
    auto text = session.get();
    auto elapsed = std::chrono::steady_clock::now() - last_sample;
    if (!text) state.SkipWithError(text.error().c_str());
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    own_ms += std::chrono::duration<double, std::milli>(elapsed - prescribed).count();
  }
  state.counters["drain_wait_ms"] = static_cast<double>(prescribed.count());
  state.counters["own_ms"] = own_ms / static_cast<double>(state.iterations());
  set_extra_ca_file("");
}

void BM_LiveLastSampleToFinalText_Finished(benchmark::State& state) {
  last_sample_to_final_text(state, R"({"tokens":[{"text":"hotovo","is_final":true}],"finished":true})", 0ms);
}
BENCHMARK(BM_LiveLastSampleToFinalText_Finished)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_LiveLastSampleToFinalText_LastReplyWithoutFinished(benchmark::State& state) {
  last_sample_to_final_text(state, R"({"tokens":[{"text":"hotovo","is_final":true}]})", 230ms);
}
BENCHMARK(BM_LiveLastSampleToFinalText_LastReplyWithoutFinished)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace
}  // namespace dunra

BENCHMARK_MAIN();
