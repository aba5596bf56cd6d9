#include "support/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fmt/format.h>

namespace dunra {
namespace {

std::string system_error(std::string_view step, const std::filesystem::path& path) {
  return fmt::format("{} {}: {}", step, path.string(), std::strerror(errno));
}

// Writes all of `bytes` to a freshly opened descriptor and syncs it as asked.
Result<void> write_all(int fd, std::string_view bytes, const std::filesystem::path& path, FileSync sync) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(system_error("write", path));
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  if (sync == FileSync::Disk && ::fsync(fd) != 0) return fail(system_error("fsync", path));
  return {};
}

}  // namespace

Result<void> create_private_dir(const std::filesystem::path& dir) {
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return {};
  if (dir.has_parent_path() && dir.parent_path() != dir) {
    if (auto parent = create_private_dir(dir.parent_path()); !parent) return parent;
  }
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return fail(system_error("mkdir", dir));
  return {};
}

Result<void> write_private_file(const std::filesystem::path& target, const std::filesystem::path& temp,
                                std::string_view bytes, FileSync sync) {
  if (target.has_parent_path()) {
    if (auto dir = create_private_dir(target.parent_path()); !dir) return dir;
  }
  // A stale temporary file, or a link planted in its place, is removed and never followed.
  ::unlink(temp.c_str());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail(system_error("open", temp));
  auto written = write_all(fd, bytes, temp, sync);
  ::close(fd);
  if (!written) {
    // A partial temporary file must never replace the target.
    ::unlink(temp.c_str());
    return written;
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    auto error = system_error("rename", temp);
    ::unlink(temp.c_str());
    return fail(error);
  }
  return {};
}

Result<void> commit_private_file(const std::filesystem::path& staged, const std::filesystem::path& target) {
  int fd = ::open(staged.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(system_error("open", staged));
  if (::fsync(fd) != 0) {
    auto error = system_error("fsync", staged);
    ::close(fd);
    return fail(error);
  }
  ::close(fd);
  if (::rename(staged.c_str(), target.c_str()) != 0) return fail(system_error("rename", staged));
  return {};
}

}  // namespace dunra
