#pragma once
// Where the program keeps its files: "Dunra" under XDG_DATA_HOME, else under HOME/.local/share.
#include <filesystem>
#include <string_view>

namespace dunra {

/// The data directory: XDG_DATA_HOME/Dunra when that is absolute, else HOME/.local/share/Dunra
/// with "." for an unset HOME. Creates nothing.
std::filesystem::path app_data_dir();
/// The data directory joined with `name`. Creates nothing.
std::filesystem::path data_file_path(std::string_view name);

}  // namespace dunra
