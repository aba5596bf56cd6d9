#include "support/archive.h"

#include <archive_entry.h>
#include <fmt/format.h>

#include "support/archive_handles.h"

namespace dunra {

namespace {

using archive_handles::Reader;
using archive_handles::Utf8Names;
using archive_handles::Writer;

std::string error_of(archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "neznámá chyba archivu";
}

Result<Reader> open_reader(std::string_view bytes) {
  Reader reader(archive_read_new());
  if (!reader) return fail("neznámá chyba archivu");
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  archive_read_support_format_zip(reader.get());
  if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) return fail(error_of(reader.get()));
  return reader;
}

std::string name_of(archive_entry* entry) {
  const char* name = archive_entry_pathname_utf8(entry);
  if (!name) name = archive_entry_pathname(entry);
  return name ? name : "";
}

bool is_safe_path(const std::string& name) {
  if (name.empty() || name.front() == '/') return false;
  for (const auto& part : std::filesystem::path(name)) {
    if (part == "..") return false;
  }
  return true;
}

bool is_plain_entry(archive_entry* entry) {
  auto type = archive_entry_filetype(entry);
  return (type == AE_IFREG || type == AE_IFDIR) && !archive_entry_hardlink(entry) && !archive_entry_symlink(entry);
}

// Every entry is checked before the first is written, so a refused archive leaves nothing.
Result<void> check_entries(std::string_view bytes) {
  auto reader = open_reader(bytes);
  if (!reader) return fail(reader.error());
  archive_entry* entry = nullptr;
  for (;;) {
    int status = archive_read_next_header(reader->get(), &entry);
    if (status == ARCHIVE_EOF) return {};
    if (status < ARCHIVE_WARN) return fail(error_of(reader->get()));
    std::string name = name_of(entry);
    if (!is_plain_entry(entry) || !is_safe_path(name)) return fail(fmt::format("nepovolená položka archivu: {}", name));
    if (archive_read_data_skip(reader->get()) < ARCHIVE_WARN) return fail(error_of(reader->get()));
  }
}

Result<void> copy_data(archive* from, archive* to) {
  const void* block = nullptr;
  size_t size = 0;
  la_int64_t offset = 0;
  for (;;) {
    int status = archive_read_data_block(from, &block, &size, &offset);
    if (status == ARCHIVE_EOF) return {};
    if (status < ARCHIVE_WARN) return fail(error_of(from));
    if (archive_write_data_block(to, block, size, offset) < ARCHIVE_WARN) return fail(error_of(to));
  }
}

Result<void> write_entries(std::string_view bytes, const std::filesystem::path& dir) {
  auto reader = open_reader(bytes);
  if (!reader) return fail(reader.error());
  Writer writer(archive_write_disk_new());
  if (!writer) return fail("neznámá chyba archivu");
  // The names were checked; the folder itself is an absolute path that may pass through links.
  archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
  archive_entry* entry = nullptr;
  for (;;) {
    int status = archive_read_next_header(reader->get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) return fail(error_of(reader->get()));
    archive_entry_set_pathname(entry, (dir / name_of(entry)).c_str());
    if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN) return fail(error_of(writer.get()));
    if (auto copied = copy_data(reader->get(), writer.get()); !copied) return copied;
    if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN) return fail(error_of(writer.get()));
  }
  if (archive_write_close(writer.get()) < ARCHIVE_WARN) return fail(error_of(writer.get()));
  return {};
}

}  // namespace

Result<void> unpack_archive(std::string_view bytes, const std::filesystem::path& dir) {
  Utf8Names utf8;
  if (auto checked = check_entries(bytes); !checked) return checked;
  return write_entries(bytes, dir);
}

}  // namespace dunra
