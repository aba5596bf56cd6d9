// Writing a history of 10,000 entries whole (rendered, written to its temporary file, synced and
// moved over the old one), staging a full history before a paste, merging the service's list into
// a large dictionary after a sign-in (and the longest hold of the dictionary's lock meanwhile), and
// decoding every asset embedded in the program.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "account/first_sync.h"
#include "account/list_merge.h"
#include "context/assets.h"
#include "core/stores.h"
#include "fakes/fake_http_server.h"
#include "fakes/lock_watch.h"
#include "fakes/test_app.h"
#include "test_env.h"

namespace dunra {
namespace {

std::vector<HistEntry> history_of(int entries) {
  std::vector<HistEntry> history;
  for (int i = 0; i < entries; ++i) {
    history.push_back({fmt::format("h{:x}{:x}", 1800000000000000000ll + i, i),
                       fmt::format("Diktát číslo {}: \"ahoj\", jak se dnes máš?", i), 1800000000 + i});
  }
  return history;
}

void BM_WriteHistory10000(benchmark::State& state) {
  TempDir dir;
  const auto history = history_of(10000);
  const auto path = dir.path() / "history.json";
  for (auto _ : state) benchmark::DoNotOptimize(write_history_file(path, history));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(history.size()));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_WriteHistory10000)->Unit(benchmark::kMillisecond);

// What a dictation waits for before its paste: a full history (the limit is 200) staged unsynced.
void BM_StageFullHistory(benchmark::State& state) {
  TempDir dir;
  const auto history = history_of(200);
  const auto path = dir.path() / "history.json";
  for (auto _ : state) benchmark::DoNotOptimize(stage_history_file(path, history, list_write_order(path)));
}
BENCHMARK(BM_StageFullHistory)->Unit(benchmark::kMicrosecond);

// A local dictionary of n entries and a service list of n entries, every other one held already.
std::vector<DictEntry> dictionary_of(int entries, const char* prefix, int step) {
  std::vector<DictEntry> list;
  for (int i = 0; i < entries; ++i) list.push_back({fmt::format("{}{:x}", prefix, i * step), ""});
  return list;
}

void BM_FindTheServiceListsNewEntries(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto local = dictionary_of(n, "w", 2);
  const auto server = dictionary_of(n, "w", 1);
  for (auto _ : state) benchmark::DoNotOptimize(entries_not_in(local, server));
  state.SetItemsProcessed(state.iterations() * 2 * n);
}
BENCHMARK(BM_FindTheServiceListsNewEntries)->Arg(10000)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond);

// The whole merge after a sign-in: the pull from a loopback service, the merge, the file and the
// event. The service's list is a fourth of the local one (a reply is capped at 4 MiB), half new.
void BM_SyncALargeDictionaryAfterSignIn(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  nlohmann::json pairs = nlohmann::json::array();
  for (const auto& entry : dictionary_of(n / 4, "w", 3)) pairs.push_back({entry.from, entry.to});
  FakeHttpServer server;
  server.on("GET", "/api/dunra/dictionary", FakeHttpReply::json(200, nlohmann::json{{"pairs", pairs}}.dump()));
  server.on("GET", "/api/dunra/snippets", FakeHttpReply::json(200, R"({"items":[]})"));
  std::chrono::microseconds longest{0};
  for (auto _ : state) {
    state.PauseTiming();
    TestApp t;
    t.state().config->value.backend_url = server.base_url();
    t.state().config->value.auth_token = "tok";
    t.state().config->value.stats_seeded = true;
    t.state().dictionary->value = dictionary_of(n, "w", 2);
    state.ResumeTiming();
    LockWatch watch(t.state().dictionary->mutex);
    sync_after_login(t.app);
    longest = std::max(longest, watch.stop());
    state.PauseTiming();
    t.runtime.drain();
    state.ResumeTiming();
  }
  state.counters["longest_lock_ms"] = static_cast<double>(longest.count()) / 1000.0;
}
BENCHMARK(BM_SyncALargeDictionaryAfterSignIn)->Arg(10000)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond);

void BM_DecodeEveryEmbeddedAsset(benchmark::State& state) {
  const AssetTable& assets = embedded_assets();
  const auto keys = assets.keys();
  std::int64_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (auto key : keys) {
      auto decoded = assets.get(key);
      if (!decoded) return state.SkipWithError(decoded.error().c_str());
      bytes += static_cast<std::int64_t>(decoded->size());
    }
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["assets"] = static_cast<double>(keys.size());
  state.counters["decoded_MiB"] = static_cast<double>(bytes) / (1 << 20);
}
BENCHMARK(BM_DecodeEveryEmbeddedAsset)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dunra

BENCHMARK_MAIN();
