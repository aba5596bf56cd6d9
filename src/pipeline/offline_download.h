#pragma once
// Fetching and installing the offline engine and its model into local_dir, with the progress as
// "dunra://local-progress" events.
#include <chrono>
#include <cstddef>
#include <string>

#include "core/app.h"
#include "pipeline/outside_services.h"
#include "support/result.h"

namespace dunra {

inline constexpr const char* kDownloadUserAgent = "Dunra/0.1";
inline constexpr std::chrono::seconds kDownloadTimeout{600};
/// The engine archive is held in memory whole; a larger one is refused.
inline constexpr std::size_t kMaxEngineArchiveBytes = 200u * 1024 * 1024;
inline constexpr const char* kDownloadRunning = "Stahování offline režimu už probíhá, počkej, až doběhne.";

/// Downloads the model (through "ggml-base.bin.part", kept only when complete) unless it is
/// there, then installs the engine unless it is there: from the archive at sources.engine_url
/// (checked against its SHA-256, unpacked in-process), or without an archive address the
/// whisper-cli found on the PATH. "Offline režim připraven." or the error text; fails at once
/// while another download runs. Blocks its task.
Result<std::string> download_offline_engine(App& app, const OfflineSources& sources);

}  // namespace dunra
