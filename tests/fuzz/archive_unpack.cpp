// Both unpackers on any tar bytes: the update's (the input compressed here, so a mutation reaches
// the entries and not only the gzip stream, links allowed) and the offline engine's (the input as
// it is, a tar or a zip in memory, files and folders only). Each tar header gets its checksum
// made right, so a changed name, type or size is read and not refused as damage. Whatever they
// accept or refuse: nothing is written beside the folder they unpack into, no file outside is
// changed or linked, and nothing but files, folders and links is made. After an unpack that
// succeeded every link below the folder leads inside it as the kernel follows it (the engine's
// holds no links at all).
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "support/archive.h"

using namespace dunra;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBlock = 512;
constexpr std::string_view kOutsideText = "outside the folder";

bool has_tar_magic(std::string_view block) { return block.substr(257, 5) == "ustar"; }

std::uint64_t entry_size(std::string_view block) {
  std::string_view field = block.substr(124, 12);
  std::uint64_t size = 0;
  if (static_cast<unsigned char>(field[0]) & 0x80) {  // base-256, as GNU tar writes large sizes
    for (std::size_t k = 4; k < field.size(); ++k) size = (size << 8) | static_cast<unsigned char>(field[k]);
    return size;
  }
  for (char c : field) {
    if (c == ' ') continue;
    if (c < '0' || c > '7') break;
    size = size * 8 + static_cast<std::uint64_t>(c - '0');
  }
  return size;
}

// The headers, from the first one on for as long as each block after an entry's data is one.
std::string with_checksums(std::string_view input) {
  std::string tar(input);
  for (std::size_t at = 0; at + kBlock <= tar.size() && has_tar_magic(std::string_view(tar).substr(at, kBlock));) {
    std::memset(&tar[at + 148], ' ', 8);
    unsigned sum = 0;
    for (std::size_t k = 0; k < kBlock; ++k) sum += static_cast<unsigned char>(tar[at + k]);
    std::snprintf(&tar[at + 148], 8, "%06o", sum & 0777777);
    tar[at + 155] = ' ';
    std::uint64_t size = entry_size(std::string_view(tar).substr(at, kBlock));
    if (size > tar.size()) break;
    at += kBlock + (size + kBlock - 1) / kBlock * kBlock;
  }
  return tar;
}

std::string gzip(std::string_view bytes) {
  z_stream z{};
  deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, bytes.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Where the absolute `path` leads when the kernel follows every link on it, the last one too,
// against what is on disk now. A part that does not exist counts as a folder of that name, so a
// dangling link is judged by where it would lead once its target is made. nullopt for a loop.
std::optional<fs::path> follow_as_kernel(const fs::path& path) {
  std::vector<std::string> pending;
  for (const auto& part : path.relative_path()) pending.insert(pending.begin(), part.string());
  std::vector<std::string> at;
  int hops = 0;
  while (!pending.empty()) {
    std::string part = std::move(pending.back());
    pending.pop_back();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!at.empty()) at.pop_back();
      continue;
    }
    at.push_back(part);
    fs::path here = "/";
    for (const auto& p : at) here /= p;
    struct stat st {};
    if (lstat(here.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) continue;
    if (++hops > 40) return std::nullopt;
    fs::path target = fs::read_symlink(here);
    at.pop_back();
    if (target.is_absolute()) at.clear();
    std::vector<std::string> parts;
    for (const auto& p : target) {
      if (p != "/") parts.push_back(p.string());
    }
    pending.insert(pending.end(), parts.rbegin(), parts.rend());
  }
  fs::path resolved = "/";
  for (const auto& p : at) resolved /= p;
  return resolved;
}

bool is_inside(const fs::path& root, const fs::path& path) {
  auto [end, ignored] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return end == root.end();
}

struct Walk {
  std::vector<fs::path> links;
  std::map<ino_t, nlink_t> inside_names;  // regular files by inode: names below the folder
  std::map<ino_t, nlink_t> link_counts;
  bool only_files_folders_links = true;
};

Walk walk(const fs::path& folder) {
  Walk w;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    struct stat st {};
    if (lstat(it->path().c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      w.links.push_back(it->path());
    } else if (S_ISREG(st.st_mode)) {
      ++w.inside_names[st.st_ino];
      w.link_counts[st.st_ino] = st.st_nlink;
    } else if (!S_ISDIR(st.st_mode)) {
      w.only_files_folders_links = false;
    }
  }
  return w;
}

// What holds after any unpack, accepted or refused.
void check_stays_in(const fs::path& root, const Walk& w) {
  fuzz::check(w.only_files_folders_links, "nothing but files, folders and links is made");
  fuzz::check(w.inside_names == w.link_counts, "no file below the folder is a hard link to one outside it");
  std::ifstream outside(root / "outside");
  std::string text((std::istreambuf_iterator<char>(outside)), {});
  fuzz::check(text == kOutsideText, "the file outside the folder is left as it was");
}

bool links_lead_inside(const fs::path& folder, const Walk& w) {
  for (const auto& link : w.links) {
    auto leads = follow_as_kernel(link);
    if (leads && !is_inside(folder, *leads)) return false;
  }
  return true;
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
  const fs::path root = fs::canonical(name);
  const fs::path file = root / "a.tar.gz", update = root / "update", engine = root / "engine";
  const std::string tar = with_checksums(fuzz::text_of(data, size));
  std::ofstream(file, std::ios::binary) << gzip(tar);
  std::ofstream(root / "outside") << kOutsideText;
  fs::create_directory(update);
  fs::create_directory(engine);

  auto updated = unpack_tar_gz(file, update);
  auto unpacked = unpack_archive(tar, engine);

  fuzz::check(names_in(root) == std::set<std::string>{"a.tar.gz", "update", "engine", "outside"},
              "nothing is written beside the folder");
  const Walk updated_walk = walk(update), unpacked_walk = walk(engine);
  check_stays_in(root, updated_walk);
  check_stays_in(root, unpacked_walk);
  if (updated) fuzz::check(links_lead_inside(update, updated_walk), "every link of an accepted update leads inside it");
  if (unpacked) fuzz::check(unpacked_walk.links.empty(), "the engine's archive unpacks no link");
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
