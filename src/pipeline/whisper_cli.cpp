#include "pipeline/whisper_cli.h"

#include <fmt/format.h>

#include "support/process.h"
#include "support/read_file.h"
#include "support/unicode.h"

namespace dunra {

namespace fs = std::filesystem;

namespace {

// The engine's text result lives only for this run, whatever its end.
struct TextResultFile {
  fs::path path;
  ~TextResultFile() {
    std::error_code ec;
    fs::remove(path, ec);
  }
};

}  // namespace

Result<std::string> run_whisper_cli(const fs::path& engine, const fs::path& model, const std::string& language,
                                    const fs::path& wav, std::chrono::milliseconds timeout,
                                    const std::function<void(pid_t)>& started) {
  fs::path base = fs::path(wav).replace_extension();
  TextResultFile text_file{fs::path(wav).replace_extension("txt")};
  const OutputLimits limits;
  auto run = run_process(engine,
                         {"-m", model.string(), "-l", language, "-nt", "-otxt", "-f", wav.string(), "-of",
                          unicode::lossy_utf8(base.string())},
                         timeout, limits, started);
  if (!run) return fail(fmt::format("spawn whisper: {}", run.error()));
  if (run->timed_out) return fail("whisper: rozpoznávání trvalo příliš dlouho a bylo ukončeno");
  if (run->out_too_long) {
    return fail(fmt::format("whisper: program vypsal víc než {} KiB a byl ukončen", limits.out >> 10));
  }
  if (run->exit_code != 0) {
    std::string code = run->exit_code ? fmt::format("Some({})", *run->exit_code) : "None";
    return fail(fmt::format("whisper exit code {}: {}", code, unicode::lossy_utf8(run->err)));
  }
  std::string text = read_file(text_file.path).value_or("");
  return std::string(unicode::trim_white_space(text));
}

}  // namespace dunra
