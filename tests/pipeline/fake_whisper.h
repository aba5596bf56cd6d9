#pragma once
// Stand-ins for the whisper-cli program: small shell scripts that take its arguments and behave
// as a test needs (write a text result, fail, die, hang).
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace dunra {

// Finds the value after "-of" (the output base name) as $out; "$@" stays as it came.
inline constexpr const char* kFindOutputBase =
    "out=''; prev=''\nfor a in \"$@\"; do if [ \"$prev\" = -of ]; then out=\"$a\"; fi; prev=\"$a\"; done\n";

/// Writes an executable script at `path` that runs `body` after kFindOutputBase.
inline void write_fake_whisper(const std::filesystem::path& path, const std::string& body) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << "#!/bin/sh\n" << kFindOutputBase << body << "\n";
  chmod(path.c_str(), 0755);
}

/// A fake engine that writes `text` as its result.
inline void write_succeeding_whisper(const std::filesystem::path& path, const std::string& text) {
  write_fake_whisper(path, "printf '%s' '" + text + "' > \"$out.txt\"");
}

}  // namespace dunra
