#pragma once
// The folders an update touches: the installation it may replace, the work folder beside it
// ("." + the installation's name + "-update-" + a unique suffix), and the swap of the two.
// Blocking; any thread.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/result.h"

namespace dunra {

/// Why an update may not replace `installation`, or nothing when it may: the folder must carry
/// the self-update marker, and it and the folder that holds it must be writable.
std::optional<std::string> why_not_self_updating(const std::filesystem::path& installation);

/// A new, empty work folder beside `installation`. Fails with the system's reason.
Result<std::filesystem::path> make_work_folder(const std::filesystem::path& installation);

/// Removes the work folders beside `installation` that an earlier process left behind; the
/// names removed. Call it only while no other process of this installation runs.
std::vector<std::string> remove_stale_work_folders(const std::filesystem::path& installation);

/// Exchanges two paths in one step as renameat2(RENAME_EXCHANGE) does: 0, or -1 with errno.
using ExchangeCall = std::function<int(const std::filesystem::path&, const std::filesystem::path&)>;
int exchange_paths(const std::filesystem::path& a, const std::filesystem::path& b);

/// Puts the folder `fresh` in the place of `installation` with the installation's mode, in one
/// exchange; the old folder is then at `fresh`. Where the file system refuses the exchange, two
/// renames through `aside` (a free name), the old folder put back when the second fails, and
/// then the old folder is at `aside`. On failure `installation` is as it was, unless the error
/// says where the old folder stays.
Result<void> swap_into_place(const std::filesystem::path& fresh, const std::filesystem::path& installation,
                             const std::filesystem::path& aside, const ExchangeCall& exchange = exchange_paths);

}  // namespace dunra
