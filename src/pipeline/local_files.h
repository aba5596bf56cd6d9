#pragma once
// Where the offline engine lives: the folder "local" of the data directory with the engine
// program and its model, and what the settings page is told about them. Any thread.
#include <filesystem>
#include <nlohmann/json.hpp>
#include <vector>

namespace dunra {

/// The folder "local" in the data directory; only the download creates it.
std::filesystem::path local_dir();
/// local_dir / "whisper-cli"
std::filesystem::path local_engine_path();
/// local_dir / "ggml-base.bin"
std::filesystem::path local_model_path();

/// The `LocalStatus` reply: {dir, exe, model, model_size_mb, ready}.
nlohmann::ordered_json local_status();

/// The regular files below `folder`, depth first; links are neither followed nor listed, and
/// entries that cannot be read are skipped. Empty when the folder cannot be listed.
std::vector<std::filesystem::path> list_files_recursive(const std::filesystem::path& folder);

}  // namespace dunra
