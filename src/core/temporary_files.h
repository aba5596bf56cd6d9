#pragma once
// The temporary files of the whole-file writes live only during a write; one that a kill or a
// crash cut short is left behind, often torn.
#include <filesystem>

namespace dunra {

/// Removes the regular files named "*.tmp" in `data_dir` and in its "failed" folder. Start-up
/// calls it after the single-instance guard, before anything reads or writes the data folder.
void remove_stale_temporary_files(const std::filesystem::path& data_dir);

}  // namespace dunra
