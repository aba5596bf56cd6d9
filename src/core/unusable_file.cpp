#include "core/unusable_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <set>

#include "support/clock.h"
#include "support/read_file.h"

namespace dunra {
namespace {

// Only the file itself: a link kept aside keeps its target, and the target its mode.
void make_owner_only(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fchmod(fd, 0600);
  ::close(fd);
}

}  // namespace

Result<void> keep_unusable_aside(const std::filesystem::path& path, const std::function<bool(std::string_view)>& usable) {
  static std::mutex mutex;
  static std::set<std::filesystem::path> looked_at;
  std::lock_guard lock(mutex);
  if (looked_at.contains(path)) return {};
  auto bytes = read_file(path);
  if (bytes && !usable(*bytes)) {
    auto aside = path;
    aside += fmt::format(".unusable-{}", system_clock().unix_seconds());
    std::error_code ec;
    std::filesystem::rename(path, aside, ec);
    if (ec) return fail(fmt::format("rename {}: {}", path.string(), ec.message()));
    // An older file may hold credentials in the clear; the file kept aside is the user's alone.
    make_owner_only(aside);
  }
  looked_at.insert(path);
  return {};
}

}  // namespace dunra
