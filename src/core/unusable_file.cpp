#include "core/unusable_file.h"

#include <fmt/format.h>

#include <mutex>
#include <set>

#include "support/clock.h"
#include "support/read_file.h"

namespace dunra {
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
    std::filesystem::permissions(aside, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ec);
  }
  looked_at.insert(path);
  return {};
}

}  // namespace dunra
