// Both unpackers on any bytes: the update's (a .tar.gz file, links allowed) and the offline
// engine's (.tar.gz or .zip in memory, files and folders only). Whatever they accept or refuse,
// nothing is written beside the folder they unpack into, and after an unpack that succeeded
// every link below it resolves inside it (the engine's holds no links at all).
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "fuzz/fuzz_check.h"
#include "support/archive.h"

using namespace dunra;
namespace fs = std::filesystem;

namespace {

// Every link below `folder` leads to a place inside it, as the kernel follows it.
bool links_stay_inside(const fs::path& folder) {
  std::error_code ec;
  fs::path root = fs::canonical(folder, ec);
  if (ec) return false;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::error_code link_ec;
    if (!it->is_symlink(link_ec)) continue;
    fs::path real = fs::weakly_canonical(it->path(), link_ec);
    if (link_ec) continue;  // a loop leads nowhere
    auto [end, ignored] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
    if (end != root.end()) return false;
  }
  return !ec;
}

bool has_links(const fs::path& folder) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_symlink(ec)) return true;
  }
  return false;
}

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    names.insert(it->path().filename().string());
  }
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  char name[] = "/tmp/dunra-fuzz-archive-XXXXXX";
  if (!mkdtemp(name)) return 0;
  const fs::path root(name);
  const fs::path file = root / "a.tar.gz", update = root / "update", engine = root / "engine";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  fs::create_directory(update);
  fs::create_directory(engine);

  auto updated = unpack_tar_gz(file, update);
  auto unpacked = unpack_archive(fuzz::text_of(data, size), engine);

  fuzz::check(names_in(root) == std::set<std::string>{"a.tar.gz", "update", "engine"},
              "nothing is written beside the folder");
  if (updated) fuzz::check(links_stay_inside(update), "every link of an accepted update resolves inside it");
  if (unpacked) fuzz::check(!has_links(engine), "the engine's archive unpacks no link");
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
