// Throughput of resampling and WAV encoding for a minute of 48 kHz audio, and the program's own
// time from the release of the hotkey to the paste call along the whole road in process: the
// recorder, the audio worker on a fake sound system delivering 5 s of speech, the dictation task
// with the real upload and cleanup against a loopback service that answers at once, or the real
// live engine against a loopback live server. The waits the road prescribes before the paste call
// (the live drain) are reported apart, and the program's own timing line gives each step's
// median and 99th percentile beside the total's. Then the last two text steps on large inputs: a
// large dictionary, a long trigger against a text of near matches, and many snippets.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <numeric>
#include <thread>

#include "instant_service.h"
#include "percentile.h"
#include "road.h"
#include "fakes/fake_live_server.h"
#include "fakes/test_certificates.h"
#include "pipeline/dictionary_replace.h"
#include "pipeline/large_text_inputs.h"
#include "pipeline/resample.h"
#include "pipeline/snippets_expand.h"
#include "pipeline/soniox_stream.h"
#include "pipeline/wav.h"
#include "support/clock.h"
#include "support/extra_ca.h"
#include "test_env.h"

namespace dunra {
namespace {

using namespace std::chrono_literals;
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

// Each dictation: the key held for 150 ms, then let go. The own time (beyond the prescribed
// waits) as its mean, median and 99th percentile: a slow dictation now and then is what a
// user notices. The loopback service runs in this process and answers at once, but reading a
// request and making its reply still takes it time, which a user's wait would not hold (the
// service's own work is the service's time): that time is printed apart, and the own time
// without it.
void key_release_to_paste(benchmark::State& state, Road& road, std::chrono::milliseconds prescribed) {
  std::vector<double> own_ms, service_ms, own_less_service_ms;
  auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
  for (auto _ : state) {
    road.press();
    std::this_thread::sleep_for(150ms);
    const auto busy_before = road.service().busy_time();
    auto elapsed = road.release_until_paste();
    const auto service = road.service().busy_time() - busy_before;
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    own_ms.push_back(ms(elapsed - prescribed));
    service_ms.push_back(ms(service));
    own_less_service_ms.push_back(ms(elapsed - prescribed - service));
  }
  if (road.pastes() != static_cast<std::size_t>(state.iterations())) state.SkipWithError("a dictation pasted nothing");
  state.counters["prescribed_wait_ms"] = static_cast<double>(prescribed.count());
  state.counters["own_ms"] = std::accumulate(own_ms.begin(), own_ms.end(), 0.0) / static_cast<double>(own_ms.size());
  state.counters["own_median_ms"] = percentile(own_ms, 0.5);
  state.counters["own_p99_ms"] = percentile(own_ms, 0.99);
  state.counters["service_median_ms"] = percentile(service_ms, 0.5);
  state.counters["own_less_service_median_ms"] = percentile(own_less_service_ms, 0.5);
  state.counters["own_less_service_p99_ms"] = percentile(own_less_service_ms, 0.99);
  // The program's own account of the same dictations, step by step from the release.
  for (const auto& [step, ms] : road.timing_steps()) {
    state.counters["step_" + step + "_median_ms"] = percentile(ms, 0.5);
    state.counters["step_" + step + "_p99_ms"] = percentile(ms, 0.99);
  }
}

void BM_KeyReleaseToPaste_Upload(benchmark::State& state) {
  Config config;
  config.asr = "groq";
  config.cleanup = true;
  Road road(config);
  key_release_to_paste(state, road, 0ms);
}
BENCHMARK(BM_KeyReleaseToPaste_Upload)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1000);

// The same against a service that answers at once and keeps nothing (the tests' fake parses and
// keeps each request): the own time with next to no service in it, nothing subtracted.
void BM_KeyReleaseToPaste_UploadToInstantService(benchmark::State& state) {
  Config config;
  config.asr = "groq";
  config.cleanup = true;
  Road road(config);
  InstantService instant({{kTranscribePath, kTranscribeReply}, {kCleanupPath, kCleanupReply}});
  road.use_service(instant.base_url());
  key_release_to_paste(state, road, 0ms);
}
BENCHMARK(BM_KeyReleaseToPaste_UploadToInstantService)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1000);

// The same over TLS, as the real services answer: both requests verify the service's certificate.
void BM_KeyReleaseToPaste_UploadOverTls(benchmark::State& state) {
  TlsUploadRoad tls;
  key_release_to_paste(state, tls.road, 0ms);
}
BENCHMARK(BM_KeyReleaseToPaste_UploadOverTls)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1000);

// The live engine against a loopback server that answers the end of the audio with `last_reply`.
void live_key_release_to_paste(benchmark::State& state, const std::string& last_reply,
                               std::chrono::milliseconds prescribed) {
  TempDir certificates_dir;
  TestCertificates certificates = make_test_certificates(certificates_dir.path());
  set_extra_ca_file(certificates.ca_file.string());
  FakeLiveServer server(certificates);
  LiveConnectionScript script;
  script.on_end = {{last_reply}};
  server.script({script});
  SonioxLive live(SonioxLink{server.base_url() + "/transcribe-websocket"});
  Config config;
  config.asr = "soniox";
  config.soniox_key = "bench";
  config.cleanup = true;
  {
    Road road(config, &live);
    key_release_to_paste(state, road, prescribed);
  }
  set_extra_ca_file("");
}

void BM_KeyReleaseToPaste_LiveFinished(benchmark::State& state) {
  live_key_release_to_paste(state, R"({"tokens":[{"text":"ahoj jak se dnes máš","is_final":true}],"finished":true})",
                            0ms);
}
BENCHMARK(BM_KeyReleaseToPaste_LiveFinished)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1000);

// Without `finished` the session waits out the 230 ms after the last reply.
void BM_KeyReleaseToPaste_LiveLastReplyWithoutFinished(benchmark::State& state) {
  live_key_release_to_paste(state, R"({"tokens":[{"text":"ahoj jak se dnes máš","is_final":true}]})", 230ms);
}
BENCHMARK(BM_KeyReleaseToPaste_LiveLastReplyWithoutFinished)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// Entries and words of text: every word is in no entry, so each one is looked up in vain.
void BM_DictionaryWordsInNoEntry(benchmark::State& state) {
  const auto dictionary = numbered_dictionary(static_cast<std::size_t>(state.range(0)));
  const std::string text = words_in_no_entry(static_cast<std::size_t>(state.range(1)));
  for (auto _ : state) benchmark::DoNotOptimize(apply_dictionary(dictionary, text));
}
BENCHMARK(BM_DictionaryWordsInNoEntry)
    ->Args({10'000, 1'000})
    ->Args({10'000, 10'000})
    ->Args({160'000, 1'000})
    ->Args({160'000, 10'000})
    ->Unit(benchmark::kMillisecond);

// A trigger's characters against a text of near matches of it (and one match).
void BM_SnippetNearMatches(benchmark::State& state) {
  const auto trigger_chars = static_cast<std::size_t>(state.range(0));
  const std::vector<Snippet> snippets = {{long_trigger(trigger_chars), "X"}};
  const std::string text = near_matches(trigger_chars, 100'000);
  for (auto _ : state) benchmark::DoNotOptimize(expand_snippets(snippets, text));
}
BENCHMARK(BM_SnippetNearMatches)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

// Snippets against a text of 60 kB, the largest a dictation's text steps meet after a long
// expansion, with one of the triggers in it.
void BM_ManySnippets60kB(benchmark::State& state) {
  const auto snippets = numbered_snippets(static_cast<std::size_t>(state.range(0)));
  const std::string text = words_in_no_entry(6'000) + "zkratka1";
  for (auto _ : state) benchmark::DoNotOptimize(expand_snippets(snippets, text));
}
BENCHMARK(BM_ManySnippets60kB)->Arg(3'000)->Arg(30'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dunra

BENCHMARK_MAIN();
