#pragma once
// Gzip-compressed tar archives made at test time with any entries, hostile ones included.
#include <filesystem>
#include <string>
#include <vector>

namespace dunra {

struct TarEntry {
  enum class Kind { File, Folder, Symlink, Hardlink, CharDevice, Fifo };
  std::string name;
  Kind kind = Kind::File;
  std::string content;  // files
  std::string link;     // the target of a link
  int mode = 0644;

  static TarEntry file(std::string name, std::string content, int mode = 0644) {
    return {std::move(name), Kind::File, std::move(content), "", mode};
  }
  static TarEntry folder(std::string name) { return {std::move(name), Kind::Folder, "", "", 0755}; }
  static TarEntry symlink(std::string name, std::string target) {
    return {std::move(name), Kind::Symlink, "", std::move(target), 0777};
  }
  static TarEntry hardlink(std::string name, std::string target) {
    return {std::move(name), Kind::Hardlink, "", std::move(target), 0644};
  }
  static TarEntry special(std::string name, Kind kind) { return {std::move(name), kind, "", "", 0644}; }
};

/// Writes the entries, in order, as a pax tar archive compressed with gzip; throws on failure.
void write_tar_gz(const std::filesystem::path& file, const std::vector<TarEntry>& entries);

}  // namespace dunra
