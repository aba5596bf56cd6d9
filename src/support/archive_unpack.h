#pragma once
// Unpacking a gzip-compressed tar archive into a folder, refusing every entry that could land
// outside it. Any thread.
#include <filesystem>

#include "support/result.h"

namespace dunra {

/// Unpacks `archive` into the existing folder `into`. Refused, with the entry's name in the
/// error: absolute names, names with a ".." part, symbolic links whose target lies outside the
/// folder, hard links to names outside it, and every entry that is not a file, folder or link
/// (devices, pipes, sockets). Set-user and set-group bits are not restored. After an error the
/// folder may hold part of the archive; the caller removes it.
Result<void> unpack_tar_gz(const std::filesystem::path& archive, const std::filesystem::path& into);

}  // namespace dunra
