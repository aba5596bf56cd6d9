#include "support/archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fmt/format.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace dunra {
namespace {

namespace fs = std::filesystem;

struct ReadDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteDeleter {
  void operator()(archive* a) const { archive_write_free(a); }
};
using Reader = std::unique_ptr<archive, ReadDeleter>;
using Writer = std::unique_ptr<archive, WriteDeleter>;

// libarchive converts entry names through the thread's locale and stops at the first non-ASCII
// name under "C": the unpacking thread reads them under a UTF-8 locale.
class Utf8Names {
 public:
  Utf8Names() : locale_(newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr)) {
    if (locale_) previous_ = uselocale(locale_);
  }
  ~Utf8Names() {
    if (!locale_) return;
    uselocale(previous_);
    freelocale(locale_);
  }
  Utf8Names(const Utf8Names&) = delete;
  Utf8Names& operator=(const Utf8Names&) = delete;

 private:
  locale_t locale_;
  locale_t previous_ = LC_GLOBAL_LOCALE;
};

std::string error_of(archive* a, std::string_view unknown) {
  const char* text = archive_error_string(a);
  return text ? text : std::string(unknown);
}

// The disk writer's texts ("Write failed") leave the system's reason in its errno.
std::string disk_error_of(archive* writer, std::string_view unknown) {
  std::string text = error_of(writer, unknown);
  int code = archive_errno(writer);
  if (code <= 0) return text;
  std::string reason = std::strerror(code);
  return text.find(reason) == std::string::npos ? text + ": " + reason : text;
}

std::string name_of(archive_entry* entry) {
  const char* name = archive_entry_pathname_utf8(entry);
  if (!name) name = archive_entry_pathname(entry);
  return name ? name : "";
}

// A name inside the folder: relative and without a ".." part.
bool stays_inside(std::string_view name) {
  fs::path path(name);
  if (name.empty() || path.is_absolute()) return false;
  for (const auto& part : path) {
    if (part == "..") return false;
  }
  return true;
}

// One entry written from the reader to the disk writer. A warning of the writer is a failure
// too: libarchive answers a full disk with one and pads the file with a hole.
enum class WriteFailure { None, Reading, Writing };

WriteFailure write_entry(archive* from, archive* to, archive_entry* entry) {
  if (archive_write_header(to, entry) < ARCHIVE_WARN) return WriteFailure::Writing;
  const void* block = nullptr;
  size_t size = 0;
  la_int64_t offset = 0;
  for (;;) {
    int status = archive_read_data_block(from, &block, &size, &offset);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) return WriteFailure::Reading;
    if (archive_write_data_block(to, block, size, offset) != ARCHIVE_OK) return WriteFailure::Writing;
  }
  return archive_write_finish_entry(to) == ARCHIVE_OK ? WriteFailure::None : WriteFailure::Writing;
}

// The regular files written, by path, with their names and the sizes their entries gave: checked
// once all are closed. A later entry of the same name replaces what an earlier one wrote.
struct WrittenFile {
  std::string name;
  la_int64_t size;
};
using WrittenFiles = std::map<fs::path, WrittenFile>;

void note_written(WrittenFiles& files, archive_entry* entry, const fs::path& path, std::string name) {
  files.erase(path);
  // Taken once the data was read: a streamed zip names its size only after it.
  if (archive_entry_filetype(entry) == AE_IFREG && !archive_entry_hardlink(entry) && archive_entry_size_is_set(entry)) {
    files[path] = {std::move(name), archive_entry_size(entry)};
  }
}

std::optional<std::string> first_short_file(const WrittenFiles& files) {
  for (const auto& [path, file] : files) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != file.size) return file.name;
  }
  return std::nullopt;
}

// The offline engine's archive, held in memory: files and folders only, all checked first.

constexpr std::string_view kUnknownCzech = "neznámá chyba archivu";

Result<Reader> open_memory_reader(std::string_view bytes) {
  Reader reader(archive_read_new());
  if (!reader) return fail(std::string(kUnknownCzech));
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  archive_read_support_format_zip(reader.get());
  if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
    return fail(error_of(reader.get(), kUnknownCzech));
  }
  return reader;
}

bool is_plain_entry(archive_entry* entry) {
  auto type = archive_entry_filetype(entry);
  return (type == AE_IFREG || type == AE_IFDIR) && !archive_entry_hardlink(entry) && !archive_entry_symlink(entry);
}

// Every entry is checked before the first is written, so a refused archive leaves nothing.
Result<void> check_plain_entries(std::string_view bytes) {
  auto reader = open_memory_reader(bytes);
  if (!reader) return fail(reader.error());
  archive_entry* entry = nullptr;
  for (;;) {
    int status = archive_read_next_header(reader->get(), &entry);
    if (status == ARCHIVE_EOF) return {};
    if (status < ARCHIVE_WARN) return fail(error_of(reader->get(), kUnknownCzech));
    std::string name = name_of(entry);
    if (!is_plain_entry(entry) || !stays_inside(name)) return fail(fmt::format("nepovolená položka archivu: {}", name));
    if (archive_read_data_skip(reader->get()) < ARCHIVE_WARN) return fail(error_of(reader->get(), kUnknownCzech));
  }
}

Result<void> write_plain_entries(std::string_view bytes, const fs::path& dir) {
  auto reader = open_memory_reader(bytes);
  if (!reader) return fail(reader.error());
  Writer writer(archive_write_disk_new());
  if (!writer) return fail(std::string(kUnknownCzech));
  // The names were checked; the folder itself is an absolute path that may pass through links.
  archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
  WrittenFiles written;
  archive_entry* entry = nullptr;
  for (;;) {
    int status = archive_read_next_header(reader->get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) return fail(error_of(reader->get(), kUnknownCzech));
    std::string name = name_of(entry);
    fs::path path = dir / name;
    archive_entry_set_pathname(entry, path.c_str());
    switch (write_entry(reader->get(), writer.get(), entry)) {
      case WriteFailure::None: break;
      case WriteFailure::Reading: return fail(error_of(reader->get(), kUnknownCzech));
      case WriteFailure::Writing: return fail(disk_error_of(writer.get(), kUnknownCzech));
    }
    note_written(written, entry, path, name);
  }
  if (archive_write_close(writer.get()) != ARCHIVE_OK) return fail(disk_error_of(writer.get(), kUnknownCzech));
  if (auto short_file = first_short_file(written)) {
    return fail(fmt::format("soubor {} z archivu nebyl zapsán celý", *short_file));
  }
  return {};
}

// The update's archive, a file: links are kept when they stay inside the folder.

constexpr std::string_view kUnknown = "unknown error";
constexpr int kMaxLinkHops = 40;  // as the kernel's ELOOP

bool is_root(std::string_view name) {
  fs::path normal = fs::path(name).lexically_normal();
  return normal == "." || normal == "./";
}

// Where `name` (relative to `root`) leads when the kernel follows the links that are on disk
// now: the path relative to `root`, or nullopt when it leaves `root` or loops. The last part is
// followed only with `follow_last`; parts that do not exist yet are taken as they are named.
std::optional<fs::path> resolve_in(const fs::path& root, const fs::path& name, bool follow_last) {
  std::vector<fs::path> pending(name.begin(), name.end());
  std::reverse(pending.begin(), pending.end());
  std::vector<fs::path> at;
  int hops = 0;
  while (!pending.empty()) {
    fs::path part = std::move(pending.back());
    pending.pop_back();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (at.empty()) return std::nullopt;
      at.pop_back();
      continue;
    }
    at.push_back(part);
    if (pending.empty() && !follow_last) break;
    fs::path here = root;
    for (const auto& p : at) here /= p;
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(here, ec))) continue;
    fs::path target = fs::read_symlink(here, ec);
    if (ec || target.is_absolute() || ++hops > kMaxLinkHops) return std::nullopt;
    at.pop_back();
    for (auto it = target.end(); it != target.begin();) pending.push_back(*--it);
  }
  fs::path resolved;
  for (const auto& p : at) resolved /= p;
  return resolved;
}

bool link_leads_inside(const fs::path& root, std::string_view link, std::string_view target) {
  if (target.empty() || fs::path(target).is_absolute()) return false;
  return resolve_in(root, fs::path(link).parent_path() / target, true).has_value();
}

Result<void> lies_outside(std::string_view name) {
  return fail(fmt::format("the archive entry \"{}\" lies outside the folder", name));
}
Result<void> links_outside(std::string_view name) {
  return fail(fmt::format("the archive entry \"{}\" links outside the folder", name));
}

// Checks the entry against what is already unpacked below `root` and points a hard link at
// the file it really names.
Result<void> check_entry_or_link(const fs::path& root, archive_entry* entry, const std::string& name) {
  if (!stays_inside(name) || !resolve_in(root, name, false)) return lies_outside(name);
  if (const char* hard = archive_entry_hardlink(entry)) {
    if (!stays_inside(hard)) return links_outside(name);
    auto target = resolve_in(root, hard, false);
    if (!target) return links_outside(name);
    struct stat st {};
    if (lstat((root / *target).c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      return fail(fmt::format("the archive entry \"{}\" is a hard link to a symbolic link", name));
    }
    archive_entry_set_hardlink(entry, (root / *target).c_str());
    return {};
  }
  switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
    case AE_IFDIR:
      return {};
    case AE_IFLNK: {
      const char* target = archive_entry_symlink(entry);
      if (!target || !link_leads_inside(root, name, target)) return links_outside(name);
      return {};
    }
    default:
      return fail(fmt::format("the archive entry \"{}\" is not a file, folder or link", name));
  }
}

// Each link was checked when it was written; once all exist, each is checked again where it
// leads now.
Result<void> check_links_resolve_inside(const fs::path& root) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_symlink(ec)) continue;
    fs::path name = it->path().lexically_relative(root);
    if (!resolve_in(root, name, true)) return links_outside(name.string());
  }
  if (ec) return fail("the unpacked folder cannot be read: " + ec.message());
  return {};
}

}  // namespace

Result<void> unpack_archive(std::string_view bytes, const fs::path& dir) {
  Utf8Names utf8;
  if (auto checked = check_plain_entries(bytes); !checked) return checked;
  return write_plain_entries(bytes, dir);
}

Result<void> unpack_tar_gz(const fs::path& archive_file, const fs::path& folder) {
  std::error_code ec;
  // Names are written below the real folder: no link on its own path trips the link check.
  fs::path into = fs::canonical(folder, ec);
  if (ec) return fail("the folder to unpack into cannot be found: " + ec.message());
  Utf8Names utf8;
  Reader reader(archive_read_new());
  Writer writer(archive_write_disk_new());
  if (!reader || !writer) return fail("the archive reader cannot be made");
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  // No owners, no set-id bits, never through a link. The names are checked before they get the
  // folder's (absolute) path in front.
  archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                   ARCHIVE_EXTRACT_SECURE_NODOTDOT);
  if (archive_read_open_filename(reader.get(), archive_file.c_str(), 1 << 16) != ARCHIVE_OK) {
    return fail("the archive cannot be opened: " + error_of(reader.get(), kUnknown));
  }
  WrittenFiles written;
  for (;;) {
    archive_entry* entry = nullptr;
    int rc = archive_read_next_header(reader.get(), &entry);
    if (rc == ARCHIVE_EOF) break;
    // A warning of the reader (an unknown header keyword) is not a failure.
    if (rc < ARCHIVE_WARN) return fail("the archive cannot be read: " + error_of(reader.get(), kUnknown));
    std::string name = archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "";
    if (is_root(name) && archive_entry_filetype(entry) == AE_IFDIR) continue;
    if (auto ok = check_entry_or_link(into, entry, name); !ok) return ok;
    fs::path path = into / name;
    archive_entry_set_pathname(entry, path.c_str());
    switch (write_entry(reader.get(), writer.get(), entry)) {
      case WriteFailure::None: break;
      case WriteFailure::Reading: return fail("the archive cannot be read: " + error_of(reader.get(), kUnknown));
      case WriteFailure::Writing:
        return fail(fmt::format("the archive entry \"{}\" cannot be written: {}", name, disk_error_of(writer.get(), kUnknown)));
    }
    note_written(written, entry, path, name);
  }
  if (archive_write_close(writer.get()) != ARCHIVE_OK) {
    return fail("the unpacked files cannot be finished: " + disk_error_of(writer.get(), kUnknown));
  }
  if (auto short_file = first_short_file(written)) {
    return fail(fmt::format("the archive entry \"{}\" was not written whole", *short_file));
  }
  return check_links_resolve_inside(into);
}

}  // namespace dunra
