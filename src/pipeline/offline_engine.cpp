#include "pipeline/offline_engine.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include "core/app.h"
#include "pipeline/blocking.h"
#include "pipeline/local_files.h"
#include "support/exit_cleanup.h"
#include "support/process_mark.h"
#include "support/read_file.h"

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

// The record of the engine's process group, beside the run's WAV file.
fs::path mark_path(const fs::path& wav) { return fs::path(wav).replace_extension("pid"); }

// "rec_<digits>[_<digits>]" with the extension "wav", "txt" or "pid": what a run leaves while it
// lasts.
bool is_run_file(const fs::path& file) {
  if (file.extension() != ".wav" && file.extension() != ".txt" && file.extension() != ".pid") return false;
  const std::string stem = file.stem().string();
  if (!stem.starts_with("rec_")) return false;
  std::string_view name = std::string_view(stem).substr(4);
  bool digits = false;
  for (char c : name) {
    if (c == '_' && digits) digits = false;
    else if (c >= '0' && c <= '9') digits = true;
    else return false;
  }
  return digits;
}

void remove_run_files(const fs::path& wav) {
  std::error_code ec;
  fs::remove(wav, ec);
  fs::remove(fs::path(wav).replace_extension("txt"), ec);
  fs::remove(mark_path(wav), ec);
}

// The user's voice is on disk only while the engine reads it: removed at the end of the run,
// whatever the end, and when the process ends first.
class RunFiles {
 public:
  explicit RunFiles(fs::path wav) : wav_(std::move(wav)), at_exit_([wav = wav_] { remove_run_files(wav); }) {}
  ~RunFiles() { remove_run_files(wav_); }
  RunFiles(const RunFiles&) = delete;
  RunFiles& operator=(const RunFiles&) = delete;
  const fs::path& wav() const { return wav_; }

 private:
  fs::path wav_;
  ExitCleanup at_exit_;
};

Result<void> write_run_file(const fs::path& path, std::string_view bytes) {
  auto failed = [] { return fail(fmt::format("write WAV: {}", std::strerror(errno))); };
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return failed();
  // A file that was there already keeps its mode through O_TRUNC.
  bool ok = ::fchmod(fd, 0600) == 0;
  std::string_view rest = bytes;
  while (ok && !rest.empty()) {
    ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) rest.remove_prefix(static_cast<std::size_t>(n));
  }
  std::optional<Result<void>> error;
  if (!ok) error = failed();
  if (::close(fd) != 0 && !error) error = failed();
  return error ? *error : Result<void>();
}

// The engine's process group is written down while it runs, so that a later start can end it
// should this process die without ending it.
void note_engine(const fs::path& wav, pid_t group) {
  if (auto mark = process_mark(group)) (void)write_run_file(mark_path(wav), mark_text(*mark));
}

// An engine whose record is left still runs only if a run of an earlier process outlived it;
// the record names that very process, never one that took over its id later.
void end_leftover_engine(const fs::path& record) {
  auto text = read_file(record);
  auto mark = text ? mark_from_text(*text) : std::nullopt;
  if (mark) (void)end_group_of(*mark);
}

}  // namespace

void remove_offline_leftovers() {
  std::vector<fs::path> left;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(local_dir(), ec)) {
    std::error_code kind;
    if (entry.is_regular_file(kind) && !entry.is_symlink(kind) && is_run_file(entry.path())) {
      left.push_back(entry.path());
    }
  }
  for (const auto& file : left) {
    if (file.extension() == ".pid") end_leftover_engine(file);
  }
  for (const auto& file : left) {
    std::error_code ignored;
    fs::remove(file, ignored);
  }
}

Result<std::string> LocalWhisperEngine::recognise(App& app, const std::vector<std::uint8_t>& wav,
                                                  const std::string& language) {
  const fs::path engine = local_engine_path();
  const fs::path model = local_model_path();
  if (!readable(engine) || !readable(model)) return fail(kOfflineNotDownloaded);
  RunFiles files(next_wav_path());
  std::string_view bytes(reinterpret_cast<const char*>(wav.data()), wav.size());
  if (auto written = write_run_file(files.wav(), bytes); !written) return fail(written.error());
  auto text = run_blocking<Result<std::string>>(*app.runtime, [&] {
    return run_whisper_cli(engine, model, language, files.wav(), timeout_,
                           [&](pid_t group) { note_engine(files.wav(), group); });
  });
  if (!text) return fail("join: úloha rozpoznávání selhala");
  return *text;
}

}  // namespace dunra
