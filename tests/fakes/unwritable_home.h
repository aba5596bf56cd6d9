#pragma once
// Makes the data directory impossible to create or write in: ".local" under HOME becomes a
// plain file. Works for root too, unlike permissions.
#include <filesystem>
#include <fstream>

namespace dunra {

inline void block_data_dir(const std::filesystem::path& home) {
  std::filesystem::remove_all(home / ".local");
  std::ofstream(home / ".local") << "not a folder";
}

}  // namespace dunra
