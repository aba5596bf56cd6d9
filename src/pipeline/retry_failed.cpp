#include "pipeline/retry_failed.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "capture/main_thread.h"
#include "core/app.h"
#include "core/log.h"
#include "core/stores.h"
#include "core/text_helpers.h"
#include "pipeline/dictionary_replace.h"
#include "pipeline/dictionary_terms.h"
#include "pipeline/engines.h"
#include "pipeline/snippets_expand.h"
#include "pipeline/upload_recognition.h"
#include "platform/clipboard.h"
#include "platform/shell.h"
#include "support/json_string_at.h"
#include "support/unicode.h"

namespace dunra {
namespace {

constexpr std::size_t kWavHeader = 44;
constexpr std::uint32_t kWavBytesPerSecond = 32000;

Result<std::string> read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(fmt::format("{}: {}", path.string(), std::strerror(errno)));
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return fail(fmt::format("{}: read failed", path.string()));
  return bytes;
}

std::size_t count_scalars(std::string_view text) {
  std::size_t n = 0;
  unicode::for_each_char(text, [&](char32_t, std::string_view) { ++n; });
  return n;
}

// One attempt through the route the settings choose; the recognised text, trimmed.
Result<std::string> recognise_once(App& app, const Config& config, const std::string& wav, const std::string& prompt) {
  if (!unicode::trim_white_space(config.groq_key).empty()) {
    auto text = transcribe_groq(wav, config.groq_key, config.language, prompt);
    if (!text) return fail(text.error().text);
    return *text;
  }
  std::uint64_t pcm_bytes = wav.size() > kWavHeader ? wav.size() - kWavHeader : 0;
  auto reply = transcribe_service(wav, config.backend_url, config.language, config.auth_token, prompt,
                                  length_in_seconds(pcm_bytes, kWavBytesPerSecond));
  if (!reply) return fail(reply.error().text);
  if (reply->is_object() && reply->value("login_required", nlohmann::json()) == true) {
    app.shell->emit("dunra://login-required", nullptr);
    return fail("login");
  }
  return std::string(unicode::trim_white_space(string_at(*reply, "/text").value_or("")));
}

}  // namespace

Result<std::string> retry_last_failed(App& app, Cleanup& cleanup) {
  auto saved = list_failed_recordings();
  if (saved.empty()) return fail("none");
  const std::filesystem::path newest = saved.back();
  auto wav = read_whole(newest);
  if (!wav) return fail(wav.error());

  DunraState& state = *app.state;
  Config config = clone_config(state);
  const std::vector<DictEntry> dictionary = copy_of(*state.dictionary);

  auto recognised = recognise_once(app, config, *wav, upload_prompt(dictionary));
  if (!recognised) return recognised;
  // The file goes only once its text is kept in the history, or when the service answered with
  // nothing: such a file would block every later retry.
  auto remove_recording = [&] {
    std::error_code ignored;
    std::filesystem::remove(newest, ignored);
  };
  std::string text = std::move(*recognised);
  if (text.empty()) {
    remove_recording();
    return fail("empty");
  }
  // Translation phrases play no part here: a short text is never cleaned up.
  if (config.cleanup && unicode::split_words(text).size() > 3) text = cleanup.cleanup_text(config, dictionary, text);
  text = apply_dictionary(dictionary, text);
  text = std::string(unicode::trim_white_space(expand_snippets(copy_of(*state.snippets), text)));
  if (text.empty()) {
    remove_recording();
    return fail("empty");
  }

  add_history_entry(state, text);
  run_on_main(*app.shell, [&] {
    if (app.clipboard) (void)app.clipboard->write_text(text);
  });
  remove_recording();
  append_log(fmt::format("retry_last_failed OK ({} znaků)", count_scalars(text)));
  return text;
}

}  // namespace dunra
