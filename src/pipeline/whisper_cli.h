#pragma once
// One run of the offline engine program on one recording.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "support/result.h"

namespace dunra {

/// How long one recording may take before the engine is given up on.
inline constexpr std::chrono::minutes kWhisperTimeout{10};

/// Runs the engine on the 16 kHz WAV file with the model and the language as given, and returns
/// its text result (trimmed, empty when it wrote none), which it reads from beside the WAV file;
/// the text file is removed whatever the end. Fails with "spawn whisper: ...", "whisper exit
/// code Some(n)/None: ..." (the start and the end of a long error output), or with the engine
/// killed after `timeout` or once its standard output passed its bound. The WAV file is the
/// caller's. `started`, when given, is told the engine's process group once it runs. Blocks its
/// thread: the blocking pool.
Result<std::string> run_whisper_cli(const std::filesystem::path& engine, const std::filesystem::path& model,
                                    const std::string& language, const std::filesystem::path& wav,
                                    std::chrono::milliseconds timeout = kWhisperTimeout,
                                    const std::function<void(pid_t)>& started = {});

}  // namespace dunra
