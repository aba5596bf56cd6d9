#pragma once
// The offline engine as the dictation task calls it: the installed whisper-cli on the downloaded
// model, run on the blocking pool.
#include <chrono>

#include "pipeline/engines.h"
#include "pipeline/whisper_cli.h"

namespace dunra {

inline constexpr const char* kOfflineNotDownloaded =
    "Offline rezim neni stazeny. Otevri Nastaveni a klikni Stahnout offline jadro.";

class LocalWhisperEngine : public OfflineEngine {
 public:
  /// `timeout`: how long one run may take before the engine is given up on.
  explicit LocalWhisperEngine(std::chrono::milliseconds timeout = kWhisperTimeout) : timeout_(timeout) {}
  /// Writes the WAV (mode 0600) into local_dir and runs the engine on it; the WAV and the text
  /// result are removed when the run ends, whatever its end, and when the process ends during it.
  Result<std::string> recognise(App& app, const std::vector<std::uint8_t>& wav, const std::string& language) override;

 private:
  std::chrono::milliseconds timeout_;
};

/// Removes the recordings and text results that runs of earlier processes left in local_dir (a
/// crash, a kill), and ends an engine such a run left running, known by the record of its process
/// group that each run keeps beside its WAV file. Start-up calls it once, before any dictation
/// can run.
void remove_offline_leftovers();

}  // namespace dunra
