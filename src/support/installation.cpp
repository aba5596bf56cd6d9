#include "support/installation.h"

#include <sys/stat.h>

namespace dunra {

namespace fs = std::filesystem;

bool carries_self_update_marker(const fs::path& folder) {
  struct stat st {};
  return lstat((folder / kSelfUpdateMarker).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

fs::path stable_launcher(const fs::path& program) {
  fs::path folder = program.parent_path();
  if (!carries_self_update_marker(folder)) return program;
  fs::path launcher = folder.parent_path().parent_path() / "bin" / program.filename();
  std::error_code ec;
  if (!fs::is_symlink(fs::symlink_status(launcher, ec))) return program;
  if (!fs::equivalent(launcher, program, ec) || ec) return program;
  return launcher;
}

}  // namespace dunra
