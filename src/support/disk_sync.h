#pragma once
// Making files that were just written durable before they are trusted: a power cut after a
// rename must never find the new name pointing at empty files. Blocking; any thread.
#include <filesystem>

#include "support/result.h"

namespace dunra {

/// Syncs the folder `folder` itself (its names), as after a rename into it.
Result<void> sync_folder(const std::filesystem::path& folder);

/// Syncs every file and folder below `root`, and `root`; links are not followed.
Result<void> sync_tree(const std::filesystem::path& root);

}  // namespace dunra
