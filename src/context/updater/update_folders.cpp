#include "context/updater/update_folders.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "core/log.h"
#include "support/installation.h"

namespace dunra {
namespace {

namespace fs = std::filesystem;

std::string work_prefix(const fs::path& installation) { return "." + installation.filename().string() + "-update-"; }

std::optional<SelfUpdateRefusal> not_writable(const fs::path& folder) {
  if (faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0) return std::nullopt;
  int code = errno;
  return SelfUpdateRefusal{"not_writable",
                           fmt::format("the folder {} cannot be written ({})", folder.string(), std::strerror(code))};
}

}  // namespace

std::optional<SelfUpdateRefusal> why_not_self_updating(const fs::path& installation) {
  std::error_code ec;
  if (fs::is_regular_file(fs::symlink_status(installation / kPackageManagedMarker, ec))) {
    return SelfUpdateRefusal{"package_manager", "this copy is updated by the package manager"};
  }
  if (!carries_self_update_marker(installation)) {
    return SelfUpdateRefusal{"not_own_installation",
                             fmt::format("the folder {} is not an installation of its own (it has no {} file)",
                                         installation.string(), kSelfUpdateMarker)};
  }
  if (auto why = not_writable(installation)) return why;
  return not_writable(installation.parent_path());
}

Result<WorkFolder> WorkFolder::make(const fs::path& installation) {
  std::string name = (installation.parent_path() / (work_prefix(installation) + "XXXXXX")).string();
  if (!mkdtemp(name.data())) {
    int code = errno;
    return fail(fmt::format("the work folder beside {} cannot be made ({})", installation.string(), std::strerror(code)));
  }
  int lock = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
    int code = errno;
    if (lock >= 0) ::close(lock);
    std::error_code ignored;
    fs::remove_all(name, ignored);
    return fail(fmt::format("the work folder {} cannot be locked ({})", name, std::strerror(code)));
  }
  return WorkFolder(fs::path(name), lock);
}

WorkFolder::WorkFolder(WorkFolder&& other) noexcept
    : path_(std::exchange(other.path_, {})), lock_(std::exchange(other.lock_, -1)), keep_(other.keep_) {}

WorkFolder::~WorkFolder() {
  std::error_code ec;
  if (!keep_ && !path_.empty()) fs::remove_all(path_, ec);
  if (lock_ >= 0) ::close(lock_);
}

namespace {

// The old installation a swap moved aside and never put back, returned to its place.
void put_back_old_installation(const fs::path& work, const fs::path& installation) {
  std::error_code ec;
  fs::path old = work / "old";
  if (fs::exists(fs::symlink_status(installation, ec)) || !carries_self_update_marker(old)) return;
  if (::rename(old.c_str(), installation.c_str()) == 0) {
    append_log(fmt::format("updater: put the installation {} back from the work folder {}", installation.string(),
                           work.filename().string()));
  }
}

}  // namespace

std::vector<std::string> remove_stale_work_folders(const fs::path& installation) {
  std::vector<std::string> removed;
  std::string prefix = work_prefix(installation);
  std::error_code ec;
  for (fs::directory_iterator it(installation.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    std::error_code ignored;
    if (!name.starts_with(prefix) || it->symlink_status(ignored).type() != fs::file_type::directory) continue;
    // A folder whose lock another process holds belongs to an update that is running.
    int lock = ::open(it->path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (lock < 0) continue;
    if (::flock(lock, LOCK_EX | LOCK_NB) == 0) {
      put_back_old_installation(it->path(), installation);
      fs::remove_all(it->path(), ignored);
      if (!ignored) removed.push_back(name);
    }
    ::close(lock);
  }
  return removed;
}

int exchange_paths(const fs::path& a, const fs::path& b) {
  return renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
}

Result<void> swap_into_place(const fs::path& fresh, const fs::path& installation, const fs::path& aside,
                             const ExchangeCall& exchange) {
  struct stat old {};
  if (stat(installation.c_str(), &old) != 0 || chmod(fresh.c_str(), old.st_mode & 07777) != 0) {
    int code = errno;
    return fail(fmt::format("the new version cannot be given the mode of {} ({})", installation.string(),
                            std::strerror(code)));
  }
  if (exchange(fresh, installation) == 0) return {};
  int code = errno;
  if (code != EINVAL && code != ENOSYS && code != ENOTSUP) {
    return fail(fmt::format("the new version cannot be put in place ({})", std::strerror(code)));
  }
  if (::rename(installation.c_str(), aside.c_str()) != 0) {
    code = errno;
    return fail(fmt::format("the installation {} cannot be moved aside ({})", installation.string(), std::strerror(code)));
  }
  if (::rename(fresh.c_str(), installation.c_str()) == 0) return {};
  code = errno;
  if (::rename(aside.c_str(), installation.c_str()) != 0) {
    int back = errno;
    return fail(fmt::format("the new version cannot be put in place ({}), and the old one stays at {} ({})",
                            std::strerror(code), aside.string(), std::strerror(back)));
  }
  return fail(fmt::format("the new version cannot be put in place ({})", std::strerror(code)));
}

}  // namespace dunra
