#include "core/data_dir.h"

#include <cstdlib>

namespace dunra {

std::filesystem::path app_data_dir() {
  const char* home = std::getenv("HOME");
  std::filesystem::path base = home ? std::filesystem::path(home) : std::filesystem::path(".");
  return base / "Library" / "Application Support" / "Dunra";
}

std::filesystem::path data_file_path(std::string_view name) { return app_data_dir() / name; }

}  // namespace dunra
