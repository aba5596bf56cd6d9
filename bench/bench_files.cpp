// Writing a history of 10,000 entries whole (rendered, written to its temporary file, synced and
// moved over the old one), staging a full history before a paste, and decoding every asset
// embedded in the program.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "context/assets.h"
#include "core/stores.h"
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
  for (auto _ : state) benchmark::DoNotOptimize(stage_history_file(path, history));
}
BENCHMARK(BM_StageFullHistory)->Unit(benchmark::kMicrosecond);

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
