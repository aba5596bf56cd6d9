#include "support/disk_sync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace dunra {
namespace {

namespace fs = std::filesystem;

Result<void> sync_path(const fs::path& path, int flags) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | flags);
  if (fd < 0) return fail(fmt::format("{} cannot be synced: {}", path.string(), std::strerror(errno)));
  int synced = ::fsync(fd);
  int code = errno;
  ::close(fd);
  if (synced != 0) return fail(fmt::format("{} cannot be synced: {}", path.string(), std::strerror(code)));
  return {};
}

}  // namespace

Result<void> sync_folder(const fs::path& folder) { return sync_path(folder, O_DIRECTORY); }

Result<void> sync_tree(const fs::path& root) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    auto type = it->symlink_status(ec).type();
    if (ec) break;
    if (type == fs::file_type::regular) {
      if (auto synced = sync_path(it->path(), 0); !synced) return synced;
    } else if (type == fs::file_type::directory) {
      if (auto synced = sync_folder(it->path()); !synced) return synced;
    }
  }
  if (ec) return fail(fmt::format("{} cannot be synced: {}", root.string(), ec.message()));
  return sync_folder(root);
}

}  // namespace dunra
