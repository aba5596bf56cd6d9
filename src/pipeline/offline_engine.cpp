#include "pipeline/offline_engine.h"

#include <fmt/format.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "core/app.h"
#include "pipeline/blocking.h"
#include "pipeline/local_files.h"
#include "pipeline/whisper_cli.h"

namespace dunra {

namespace fs = std::filesystem;

namespace {

bool readable(const fs::path& path) {
  std::error_code ec;
  (void)fs::status(path, ec);
  return !ec;
}

// Dictations may overlap, so each run has a WAV file of its own.
fs::path next_wav_path() {
  static std::atomic<std::uint64_t> runs{0};
  return local_dir() / fmt::format("rec_{}_{}.wav", getpid(), ++runs);
}

Result<void> write_wav(const fs::path& path, const std::vector<std::uint8_t>& wav) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
  if (out) out.close();
  if (!out) return fail(fmt::format("write WAV: {}", std::strerror(errno)));
  return {};
}

}  // namespace

Result<std::string> LocalWhisperEngine::recognise(App& app, const std::vector<std::uint8_t>& wav,
                                                  const std::string& language) {
  const fs::path engine = local_engine_path();
  const fs::path model = local_model_path();
  if (!readable(engine) || !readable(model)) return fail(kOfflineNotDownloaded);
  const fs::path wav_path = next_wav_path();
  if (auto written = write_wav(wav_path, wav); !written) return fail(written.error());
  auto text = run_blocking<Result<std::string>>(
      *app.runtime, [&] { return run_whisper_cli(engine, model, language, wav_path); });
  if (!text) return fail("join: úloha rozpoznávání selhala");
  if (!*text) return fail(text->error());
  std::error_code ec;
  fs::remove(wav_path, ec);
  return **text;
}

}  // namespace dunra
