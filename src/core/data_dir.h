#pragma once
// Where the program keeps its files: "Library/Application Support/Dunra" under HOME.
#include <filesystem>
#include <string_view>

namespace dunra {

/// The data directory; "." stands for HOME when it is unset or not valid text. Creates nothing.
std::filesystem::path app_data_dir();
/// The data directory joined with `name`. Creates nothing.
std::filesystem::path data_file_path(std::string_view name);

}  // namespace dunra
