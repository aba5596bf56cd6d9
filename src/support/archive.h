#pragma once
// Unpacking archives into a folder with libarchive, refusing every entry that could land outside
// it. Blocks the calling thread; any thread. Two sets of rules: the offline engine's archive may
// hold only files and folders, the update's also links that stay inside.
#include <filesystem>
#include <string_view>

#include "support/result.h"

namespace dunra {

/// Unpacks every file and folder of the .tar.gz or .zip archive `bytes` below `dir`, replacing
/// files that are there. Before anything is written it refuses the whole archive when an entry
/// is a link or anything else but a file or a folder, or when its path is absolute or has a ".."
/// part. Fails with the reason.
Result<void> unpack_archive(std::string_view bytes, const std::filesystem::path& dir);

/// Unpacks the gzip-compressed tar archive `archive` into the existing folder `into`. Refused,
/// with the entry's name in the error: absolute names, names with a ".." part, symbolic links
/// whose target lies outside the folder, hard links to names outside it, and every entry that is
/// not a file, folder or link (devices, pipes, sockets). Set-user and set-group bits are not
/// restored. After an error the folder may hold part of the archive; the caller removes it.
Result<void> unpack_tar_gz(const std::filesystem::path& archive, const std::filesystem::path& into);

}  // namespace dunra
