#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace dunra {

/// The whole file's bytes; nullopt when it is missing or cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path);

}  // namespace dunra
