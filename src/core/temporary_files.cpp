#include "core/temporary_files.h"

#include <system_error>

namespace dunra {
namespace {

void remove_in(const std::filesystem::path& dir) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const auto& path = it->path();
    std::error_code ignored;
    if (path.extension() == ".tmp" && it->symlink_status(ignored).type() == std::filesystem::file_type::regular) {
      std::filesystem::remove(path, ignored);
    }
  }
}

}  // namespace

void remove_stale_temporary_files(const std::filesystem::path& data_dir) {
  remove_in(data_dir);
  remove_in(data_dir / "failed");
}

}  // namespace dunra
