// The road from the release of the hotkey to the paste call over a network that is not
// loopback: a proxy holds every chunk for half a round trip each way between the program and
// the loopback HTTPS service (HTTP/1.1, or HTTP/2 as the real services answer), with cleanup
// on. Measured for dictations in a row and for a dictation after the service closed its idle
// connections; side by side with a round trip of 0 ms, and the difference in round trips.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "delay_proxy.h"
#include "percentile.h"
#include "road.h"

namespace dunra {
namespace {

using namespace std::chrono_literals;

constexpr auto kRoundTrip = 50ms;
constexpr auto kHeld = 1s;  // a short dictation: time enough for the warm-up's handshakes
constexpr auto kIdleClose = 3s;        // both services close a connection idle this long
constexpr auto kPastIdleClose = 4s;    // the wait before a dictation after the idle connections closed

// The HTTP/2 service: node running h2_service.js, ended with its standard input.
class Http2Service {
 public:
  explicit Http2Service(const TestCertificates& tls) {
    int to_child[2], from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(to_child[0], 0);
      dup2(from_child[1], 1);
      close(to_child[1]);
      close(from_child[0]);
      std::string idle = std::to_string(std::chrono::milliseconds(kIdleClose).count());
      execlp("node", "node", DUNRA_BENCH_DIR "/h2_service.js", tls.server_cert_file.c_str(),
             tls.server_key_file.c_str(), idle.c_str(), nullptr);
      _exit(127);
    }
    close(to_child[0]);
    close(from_child[1]);
    stdin_ = to_child[1];
    FILE* out = fdopen(from_child[0], "r");
    if (out && std::fscanf(out, "%d", &port_) != 1) port_ = 0;
    if (out) std::fclose(out);
  }
  ~Http2Service() {
    if (stdin_ >= 0) close(stdin_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  Http2Service(const Http2Service&) = delete;
  Http2Service& operator=(const Http2Service&) = delete;

  /// 0 when it did not start (no node).
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int port_ = 0;
};

struct Figures {
  double median_ms = 0;
  double max_ms = 0;
};

// `count` dictations through a proxy of `round_trip` in front of `port`, after two that set up
// what a running program has (the first connections, TLS sessions, the name's address).
Figures dictations(Road& road, int port, std::chrono::milliseconds round_trip, int count, bool after_idle_close) {
  DelayProxy proxy(port, round_trip);
  road.use_service("https://127.0.0.1:" + std::to_string(proxy.port()));
  std::vector<double> ms;
  for (int i = -2; i < count; ++i) {
    if (after_idle_close) std::this_thread::sleep_for(kPastIdleClose);
    road.press();
    std::this_thread::sleep_for(kHeld);
    auto elapsed = std::chrono::duration<double, std::milli>(road.release_until_paste()).count();
    if (i >= 0) ms.push_back(elapsed);
  }
  return {percentile(ms, 0.5), percentile(ms, 1.0)};
}

void road_over_network(benchmark::State& state, bool http2, bool after_idle_close) {
  TlsUploadRoad tls;
  Road& road = tls.road;
  std::optional<Http2Service> h2;
  if (http2) h2.emplace(tls.certificates);
  road.service().close_idle_after(kIdleClose);
  const int port = http2 ? h2->port() : road.service().port();
  if (port == 0) return state.SkipWithError("the HTTP/2 service did not start (is node installed?)");
  const int count = after_idle_close ? 8 : 20;
  for (auto _ : state) {
    Figures local = dictations(road, port, 0ms, count, after_idle_close);
    Figures far = dictations(road, port, kRoundTrip, count, after_idle_close);
    state.SetIterationTime(far.median_ms / 1000);
    state.counters["median_0ms"] = local.median_ms;
    state.counters["max_0ms"] = local.max_ms;
    state.counters["median_50ms"] = far.median_ms;
    state.counters["max_50ms"] = far.max_ms;
    state.counters["extra_round_trips"] = (far.median_ms - local.median_ms) / static_cast<double>(kRoundTrip.count());
  }
  if (road.pastes() != static_cast<std::size_t>(2 * (count + 2))) state.SkipWithError("a dictation pasted nothing");
}

void BM_RoadOverNetwork_Http1_InARow(benchmark::State& state) { road_over_network(state, false, false); }
void BM_RoadOverNetwork_Http1_AfterIdleClose(benchmark::State& state) { road_over_network(state, false, true); }
void BM_RoadOverNetwork_Http2_InARow(benchmark::State& state) { road_over_network(state, true, false); }
void BM_RoadOverNetwork_Http2_AfterIdleClose(benchmark::State& state) { road_over_network(state, true, true); }
BENCHMARK(BM_RoadOverNetwork_Http1_InARow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RoadOverNetwork_Http1_AfterIdleClose)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RoadOverNetwork_Http2_InARow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RoadOverNetwork_Http2_AfterIdleClose)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace dunra

BENCHMARK_MAIN();
