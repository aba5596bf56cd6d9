#pragma once
// Unpacking a .tar.gz or .zip archive held in memory into a folder, with libarchive. Blocks the
// calling thread; any thread.
#include <filesystem>
#include <string_view>

#include "support/result.h"

namespace dunra {

/// Unpacks every file and folder of `bytes` below `dir`, replacing files that are there. Before
/// anything is written it refuses the whole archive when an entry is a link or anything else
/// but a file or a folder, or when its path is absolute or has a ".." part. Fails with the
/// reason.
Result<void> unpack_archive(std::string_view bytes, const std::filesystem::path& dir);

}  // namespace dunra
