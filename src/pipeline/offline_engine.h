#pragma once
// The offline engine as the dictation task calls it: the installed whisper-cli on the downloaded
// model, run on the blocking pool.
#include "pipeline/engines.h"

namespace dunra {

inline constexpr const char* kOfflineNotDownloaded =
    "Offline rezim neni stazeny. Otevri Nastaveni a klikni Stahnout offline jadro.";

class LocalWhisperEngine : public OfflineEngine {
 public:
  /// Writes the WAV into local_dir, runs the engine on it and removes it after a success; an
  /// engine error leaves the WAV for a look at what failed.
  Result<std::string> recognise(App& app, const std::vector<std::uint8_t>& wav, const std::string& language) override;
};

}  // namespace dunra
