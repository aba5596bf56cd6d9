#include "core/data_dir.h"

#include <cstdlib>

namespace dunra {

std::filesystem::path app_data_dir() {
  // A relative XDG_DATA_HOME is invalid by the XDG rules and is ignored.
  if (const char* data_home = std::getenv("XDG_DATA_HOME")) {
    std::filesystem::path base(data_home);
    if (base.is_absolute()) return base / "Dunra";
  }
  const char* home = std::getenv("HOME");
  std::filesystem::path base = home ? std::filesystem::path(home) : std::filesystem::path(".");
  return base / ".local" / "share" / "Dunra";
}

std::filesystem::path data_file_path(std::string_view name) { return app_data_dir() / name; }

}  // namespace dunra
