#pragma once
// The folders an update touches: the installation it may replace, the work folder beside it
// ("." + the installation's name + "-update-" + a unique suffix), and the swap of the two.
// Blocking; any thread.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/result.h"

namespace dunra {

/// Why a copy may not update itself: `reason` tells the pages which case it is ("package_manager",
/// "not_own_installation", "not_writable", "program_unknown"); `text` says it for the log.
struct SelfUpdateRefusal {
  std::string reason;
  std::string text;
  bool operator==(const SelfUpdateRefusal&) const = default;
};

/// Why an update may not replace `installation`, or nothing when it may: the folder must carry
/// the self-update marker, and it and the folder that holds it must be writable.
std::optional<SelfUpdateRefusal> why_not_self_updating(const std::filesystem::path& installation);

/// A work folder beside an installation, locked (flock on the folder) for as long as this object
/// lives, so that the sweep of another process (one with another data folder) never takes it.
/// Removed when this object ends, unless kept.
class WorkFolder {
 public:
  /// A new, empty, locked work folder beside `installation`. Fails with the system's reason.
  static Result<WorkFolder> make(const std::filesystem::path& installation);

  WorkFolder(WorkFolder&& other) noexcept;
  WorkFolder& operator=(WorkFolder&&) = delete;
  ~WorkFolder();

  const std::filesystem::path& path() const { return path_; }
  /// Leaves the folder behind when this object ends (it still holds the old installation).
  void keep() { keep_ = true; }

 private:
  WorkFolder(std::filesystem::path path, int lock) : path_(std::move(path)), lock_(lock) {}

  std::filesystem::path path_;
  int lock_ = -1;
  bool keep_ = false;
};

/// Removes the work folders beside `installation` that no live process holds; the names removed.
/// Where `installation` is missing and a work folder holds the old installation whole (a process
/// killed between the two renames of the swap), that one is first put back in its place.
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
