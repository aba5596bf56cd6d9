#include "support/archive_unpack.h"

#include <archive_entry.h>
#include <fmt/format.h>

#include <string_view>

#include "support/archive_handles.h"

namespace dunra {
namespace {

namespace fs = std::filesystem;

using archive_handles::Reader;
using archive_handles::Utf8Names;
using archive_handles::Writer;

// A name inside the folder: relative, without "..", and not the folder itself.
bool stays_inside(std::string_view name) {
  fs::path path(name);
  if (name.empty() || path.is_absolute()) return false;
  for (const auto& part : path) {
    if (part == "..") return false;
  }
  return true;
}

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

std::string read_error(archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "unknown error";
}

Result<void> check_entry(archive_entry* entry) {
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
    return fail("the archive cannot be opened: " + read_error(reader.get()));
  }
  // A warning (a time that cannot be set, an unknown header keyword) is not a failure.
  for (;;) {
    archive_entry* entry = nullptr;
    int rc = archive_read_next_header(reader.get(), &entry);
    if (rc == ARCHIVE_EOF) break;
    if (rc < ARCHIVE_WARN) return fail("the archive cannot be read: " + read_error(reader.get()));
    std::string name = archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "";
    auto unwritable = [&] {
      return fail(fmt::format("the archive entry \"{}\" cannot be written: {}", name, read_error(writer.get())));
    };
    if (is_root(name) && archive_entry_filetype(entry) == AE_IFDIR) continue;
    if (auto ok = check_entry(entry); !ok) return ok;
    archive_entry_set_pathname(entry, (into / name).c_str());
    if (const char* hard = archive_entry_hardlink(entry)) archive_entry_set_hardlink(entry, (into / hard).c_str());
    if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN) return unwritable();
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    while ((rc = archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
      if (archive_write_data_block(writer.get(), block, size, offset) < ARCHIVE_WARN) return unwritable();
    }
    if (rc != ARCHIVE_EOF) return fail("the archive cannot be read: " + read_error(reader.get()));
    if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN) return unwritable();
  }
  if (archive_write_close(writer.get()) != ARCHIVE_OK) {
    return fail("the unpacked files cannot be finished: " + read_error(writer.get()));
  }
  return check_links_resolve_inside(into);
}

}  // namespace dunra
