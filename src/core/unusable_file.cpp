#include "core/unusable_file.h"

#include <fmt/format.h>

#include <chrono>
#include <mutex>
#include <set>

#include "support/read_file.h"

namespace dunra {
namespace {

std::int64_t unix_seconds_now() {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  return seconds.count() < 0 ? 0 : seconds.count();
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
    aside += fmt::format(".unusable-{}", unix_seconds_now());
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
