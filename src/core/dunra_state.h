#pragma once
// The one managed state of the process. Each shared member has its own lock; where several are
// held they are taken in the order config, history, dictionary, snippets.
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/records.h"
#include "platform/audio_command.h"
#include "support/background_write.h"
#include "support/channel.h"

namespace dunra {

template <class T>
struct Guarded {
  std::mutex mutex;
  T value;
};

template <class T>
using Shared = std::shared_ptr<Guarded<T>>;

template <class T>
Shared<T> make_shared_guarded(T value = T{}) {
  auto g = std::make_shared<Guarded<T>>();
  g->value = std::move(value);
  return g;
}

/// A copy of the guarded value, taken under its lock.
template <class T>
T copy_of(Guarded<T>& guarded) {
  std::lock_guard lock(guarded.mutex);
  return guarded.value;
}

struct DunraState {
  Sender<AudioCommand> audio_tx;
  Shared<CaptureFormat> capture_format;
  std::shared_ptr<std::atomic<bool>> recording;
  Shared<Config> config;
  std::filesystem::path config_path;
  Shared<std::vector<DictEntry>> dictionary;
  std::filesystem::path dictionary_path;
  Shared<std::vector<Snippet>> snippets;
  std::filesystem::path snippets_path;
  Shared<std::vector<HistEntry>> history;  // newest first
  std::filesystem::path history_path;
  // The dictation's history write, made while the text is pasted.
  std::shared_ptr<BackgroundWrite> history_writes = std::make_shared<BackgroundWrite>();
  Shared<std::string> last_text;
};

/// A copy of the current settings, taken under their lock.
Config clone_config(const DunraState& state);

}  // namespace dunra
