#pragma once
// Whole-file writes of the user's private data: folders 0700, files 0600.
#include <filesystem>
#include <string_view>

#include "support/result.h"

namespace dunra {

/// Creates `dir` and its parents with mode 0700 where missing.
Result<void> create_private_dir(const std::filesystem::path& dir);

/// Whether a write waits until the disk holds the bytes, or only until the system does (which
/// outlives a crash of the program, not of the system).
enum class FileSync { Disk, System };

/// Writes `bytes` to `temp` (fsync'ed unless `sync` says otherwise), then renames it over
/// `target`, which only ever holds a whole file: a write that cannot make its temporary file
/// fails and leaves `target` as it was. The error names the step that failed and the system's
/// message.
Result<void> write_private_file(const std::filesystem::path& target, const std::filesystem::path& temp,
                                std::string_view bytes, FileSync sync = FileSync::Disk);

/// Syncs the whole file `staged` to the disk and renames it over `target`.
Result<void> commit_private_file(const std::filesystem::path& staged, const std::filesystem::path& target);

}  // namespace dunra
