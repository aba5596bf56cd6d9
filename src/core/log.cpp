#include "core/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fmt/format.h>
#include <mutex>

#include "core/data_dir.h"
#include "support/clock.h"
#include "support/private_file.h"

namespace dunra {
namespace {

constexpr off_t kRotateAbove = 1'000'000;

// The log opened for appending, its folder made when missing.
int open_log(const std::filesystem::path& dir, const std::filesystem::path& log) {
  int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0 || errno != ENOENT) return fd;
  (void)create_private_dir(dir);
  return ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
}

bool is_full(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && info.st_size > kRotateAbove;
}

void write_line(int fd, std::string_view line) {
  while (!line.empty()) {
    ssize_t n = ::write(fd, line.data(), line.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    line.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

void append_log(std::string_view message) {
  // Two threads rotating at once could otherwise move the fresh log over the rotated one.
  static std::mutex guard;
  std::lock_guard lock(guard);

  // Opened before anything else is looked at: a line is one lookup of the path, as lines are
  // written on the way to a paste.
  auto dir = app_data_dir();
  auto log = dir / "dunra-log.txt";
  int fd = open_log(dir, log);
  if (fd >= 0 && is_full(fd)) {
    ::close(fd);
    ::rename(log.c_str(), (dir / "dunra-log.1.txt").c_str());
    fd = open_log(dir, log);
  }
  if (fd < 0) return;
  write_line(fd, fmt::format("[{}] {}\n", system_clock().unix_seconds(), message));
  ::close(fd);
}

}  // namespace dunra
