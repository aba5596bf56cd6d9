#pragma once
// Keeping a data file that could not be used aside, so that writing the program's data in its
// place loses nothing the user might still want.
#include <filesystem>
#include <functional>
#include <string_view>

#include "support/result.h"

namespace dunra {

/// Before the first write of `path` in this process: when a file there can be read but `usable`
/// refuses its bytes, it is renamed to "<name>.unusable-<unix seconds>" beside it, mode 0600. An error
/// (the file could not be moved) means `path` must not be overwritten now.
Result<void> keep_unusable_aside(const std::filesystem::path& path, const std::function<bool(std::string_view)>& usable);

}  // namespace dunra
