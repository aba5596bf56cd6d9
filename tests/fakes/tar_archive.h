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
};

/// Writes the entries, in order, as a pax tar archive compressed with gzip; throws on failure.
void write_tar_gz(const std::filesystem::path& file, const std::vector<TarEntry>& entries);

}  // namespace dunra
