#include "support/archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fmt/format.h>
#include <locale.h>

#include <algorithm>
#include <memory>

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

// A name inside the folder: relative and without a ".." part.
bool stays_inside(std::string_view name) {
  fs::path path(name);
  if (name.empty() || path.is_absolute()) return false;
  for (const auto& part : path) {
    if (part == "..") return false;
  }
  return true;
}

enum class CopyFailure { None, Reading, Writing };

// The current entry's data; a warning on either side is not a failure.
CopyFailure copy_data(archive* from, archive* to) {
  const void* block = nullptr;
  size_t size = 0;
  la_int64_t offset = 0;
  for (;;) {
    int status = archive_read_data_block(from, &block, &size, &offset);
    if (status == ARCHIVE_EOF) return CopyFailure::None;
    if (status < ARCHIVE_WARN) return CopyFailure::Reading;
    if (archive_write_data_block(to, block, size, offset) < ARCHIVE_WARN) return CopyFailure::Writing;
  }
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

std::string name_of(archive_entry* entry) {
  const char* name = archive_entry_pathname_utf8(entry);
  if (!name) name = archive_entry_pathname(entry);
  return name ? name : "";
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
  archive_entry* entry = nullptr;
  for (;;) {
    int status = archive_read_next_header(reader->get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) return fail(error_of(reader->get(), kUnknownCzech));
    archive_entry_set_pathname(entry, (dir / name_of(entry)).c_str());
    if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN) return fail(error_of(writer.get(), kUnknownCzech));
    switch (copy_data(reader->get(), writer.get())) {
      case CopyFailure::None: break;
      case CopyFailure::Reading: return fail(error_of(reader->get(), kUnknownCzech));
      case CopyFailure::Writing: return fail(error_of(writer.get(), kUnknownCzech));
    }
    if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN) return fail(error_of(writer.get(), kUnknownCzech));
  }
  if (archive_write_close(writer.get()) < ARCHIVE_WARN) return fail(error_of(writer.get(), kUnknownCzech));
  return {};
}

// The update's archive, a file: links are kept when they stay inside the folder.

constexpr std::string_view kUnknown = "unknown error";

bool is_root(std::string_view name) {
  fs::path normal = fs::path(name).lexically_normal();
  return normal == "." || normal == "./";
}

// Whether a link at `link` (relative to the folder) pointing to `target` ends up inside it.
bool link_target_inside(std::string_view link, std::string_view target) {
  fs::path t(target);
  if (target.empty() || t.is_absolute()) return false;
  fs::path resolved = (fs::path(link).parent_path() / t).lexically_normal();
  return resolved.empty() || *resolved.begin() != "..";
}

Result<void> check_entry_or_link(archive_entry* entry) {
  const char* raw = archive_entry_pathname(entry);
  std::string_view name = raw ? raw : "";
  if (!stays_inside(name)) return fail(fmt::format("the archive entry \"{}\" lies outside the folder", name));
  if (const char* hard = archive_entry_hardlink(entry)) {
    if (!stays_inside(hard)) return fail(fmt::format("the archive entry \"{}\" links outside the folder", name));
    return {};
  }
  switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
    case AE_IFDIR:
      return {};
    case AE_IFLNK: {
      const char* target = archive_entry_symlink(entry);
      if (!target || !link_target_inside(name, target)) {
        return fail(fmt::format("the archive entry \"{}\" links outside the folder", name));
      }
      return {};
    }
    default:
      return fail(fmt::format("the archive entry \"{}\" is not a file, folder or link", name));
  }
}

// Each link was checked by its own name; a target through other links is checked where it
// really leads, now that they all exist.
Result<void> check_links_resolve_inside(const fs::path& into) {
  std::error_code ec;
  fs::path root = fs::canonical(into, ec);
  if (ec) return fail("the unpacked folder cannot be read: " + ec.message());
  for (auto it = fs::recursive_directory_iterator(into, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_symlink(ec)) continue;
    fs::path real = fs::weakly_canonical(it->path(), ec);
    if (ec) return fail(fmt::format("the link \"{}\" cannot be followed", it->path().lexically_relative(into).string()));
    auto [root_end, real_it] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
    if (root_end != root.end()) {
      return fail(fmt::format("the archive entry \"{}\" links outside the folder",
                              it->path().lexically_relative(into).string()));
    }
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
  // A warning (a time that cannot be set, an unknown header keyword) is not a failure.
  for (;;) {
    archive_entry* entry = nullptr;
    int rc = archive_read_next_header(reader.get(), &entry);
    if (rc == ARCHIVE_EOF) break;
    if (rc < ARCHIVE_WARN) return fail("the archive cannot be read: " + error_of(reader.get(), kUnknown));
    std::string name = archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "";
    auto unwritable = [&] {
      return fail(fmt::format("the archive entry \"{}\" cannot be written: {}", name, error_of(writer.get(), kUnknown)));
    };
    if (is_root(name) && archive_entry_filetype(entry) == AE_IFDIR) continue;
    if (auto ok = check_entry_or_link(entry); !ok) return ok;
    archive_entry_set_pathname(entry, (into / name).c_str());
    if (const char* hard = archive_entry_hardlink(entry)) archive_entry_set_hardlink(entry, (into / hard).c_str());
    if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN) return unwritable();
    switch (copy_data(reader.get(), writer.get())) {
      case CopyFailure::None: break;
      case CopyFailure::Reading: return fail("the archive cannot be read: " + error_of(reader.get(), kUnknown));
      case CopyFailure::Writing: return unwritable();
    }
    if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN) return unwritable();
  }
  if (archive_write_close(writer.get()) != ARCHIVE_OK) {
    return fail("the unpacked files cannot be finished: " + error_of(writer.get(), kUnknown));
  }
  return check_links_resolve_inside(into);
}

}  // namespace dunra
