#include "app/startup.h"

#include "core/data_dir.h"
#include "core/device_cell.h"
#include "core/device_id.h"
#include "core/settings_file.h"
#include "core/stores.h"
#include "core/temporary_files.h"
#include "support/unicode.h"

namespace dunra {

namespace {

Config load_settings_with_device_id(const std::filesystem::path& config_path) {
  Config config = load_config(config_path);
  if (unicode::trim_white_space(config.device_id).empty()) {
    config.device_id = make_device_id();
    // A failed write only means the id lives for this run; the next start makes another.
    (void)write_config_file(config_path, config);
  }
  return config;
}

std::vector<HistEntry> load_history_with_ids(const std::filesystem::path& history_path) {
  commit_staged_history_at_start(history_path);
  std::vector<HistEntry> history = read_history_file(history_path);
  bool filled = false;
  for (auto& entry : history) {
    if (entry.id.empty()) {
      entry.id = new_history_id();
      filled = true;
    }
  }
  if (filled) (void)write_history_file(history_path, history);
  return history;
}

}  // namespace

std::shared_ptr<DunraState> start_state(const AudioWorkerStart& start_audio_worker) {
  remove_stale_temporary_files(app_data_dir());
  auto state = std::make_shared<DunraState>();
  state->config_path = data_file_path("config.json");
  Config config = load_settings_with_device_id(state->config_path);
  set_device_id(config.device_id);

  state->dictionary_path = data_file_path("dictionary.json");
  state->snippets_path = data_file_path("snippets.json");
  state->history_path = data_file_path("history.json");
  auto dictionary = read_dictionary_file(state->dictionary_path);
  auto snippets = read_snippets_file(state->snippets_path);
  auto history = load_history_with_ids(state->history_path);

  auto [audio_tx, audio_rx] = make_channel<AudioCommand>();
  state->capture_format = make_shared_guarded(CaptureFormat{1, 48000, SampleKind::F32});
  auto [ready_tx, ready_rx] = make_channel<std::monostate>(1);
  start_audio_worker(std::move(ready_tx), std::move(audio_rx), config.input_device, state->capture_format);
  // A worker that ended without signalling closes the channel; start-up goes on either way.
  (void)ready_rx.recv();

  state->audio_tx = std::move(audio_tx);
  state->recording = std::make_shared<std::atomic<bool>>(false);
  state->config = make_shared_guarded(std::move(config));
  state->dictionary = make_shared_guarded(std::move(dictionary));
  state->snippets = make_shared_guarded(std::move(snippets));
  state->history = make_shared_guarded(std::move(history));
  state->last_text = make_shared_guarded(std::string());
  return state;
}

}  // namespace dunra
