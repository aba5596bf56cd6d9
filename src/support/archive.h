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
/// part. Every write the disk refuses fails the unpack with the system's reason, and so does a
/// file left shorter than its entry. Fails with the reason.
Result<void> unpack_archive(std::string_view bytes, const std::filesystem::path& dir);

/// Unpacks the gzip-compressed tar archive `archive` into the existing folder `into`. Refused,
/// with the entry's name in the error: absolute names, names with a ".." part, symbolic links
/// whose target leads outside the folder when followed through the links unpacked before them,
/// hard links to names outside it or to symbolic links, and every entry that is not a file,
/// folder or link (devices, pipes, sockets); once all are written, every link is followed again.
/// A write the disk refuses, or a file shorter than its entry, fails with the system's reason.
/// Set-user and set-group bits are not restored. After an error the folder may hold part of the
/// archive; the caller removes it.
Result<void> unpack_tar_gz(const std::filesystem::path& archive, const std::filesystem::path& into);

}  // namespace dunra
