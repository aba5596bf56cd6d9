#pragma once
// One run of the offline engine program on one recording.
#include <chrono>
#include <filesystem>
#include <string>

#include "support/result.h"

namespace dunra {

/// How long one recording may take before the engine is given up on.
inline constexpr std::chrono::minutes kWhisperTimeout{10};

/// Runs the engine on the 16 kHz WAV file with the model and the language as given, and returns
/// its text result (trimmed, empty when it wrote none), which it reads from and then removes
/// beside the WAV file. Fails with "spawn whisper: ...", "whisper exit code Some(n)/None: ..."
/// or, after `timeout`, with the engine killed and the run's WAV and text files removed.
/// Blocks its thread: the blocking pool.
Result<std::string> run_whisper_cli(const std::filesystem::path& engine, const std::filesystem::path& model,
                                    const std::string& language, const std::filesystem::path& wav,
                                    std::chrono::milliseconds timeout = kWhisperTimeout);

}  // namespace dunra
