#pragma once
// The program the dictation tests run inside a terminal: its tty in raw mode, every byte it
// receives kept in a file, so that a test sees exactly what the terminal passed on.
#include <fmt/format.h>

#include <filesystem>
#include <string>

#include "test_env.h"

namespace dunra::desktop_test {

/// A shell command for a terminal: prints `first_line`, puts the tty in raw mode (or cbreak, which
/// keeps ^C an interrupt), leaves `dir`/ready and writes every byte it receives to `dir`/out; a
/// SIGINT leaves the file `dir`/sigint.
inline std::string tty_reader(const std::filesystem::path& dir, bool raw, const std::string& first_line = "") {
  std::string d = dir.string();
  return "printf '%s\\n' '" + first_line + "'; stty " + (raw ? "raw -echo" : "-icanon -echo") + "; trap 'touch " + d +
         "/sigint' INT; touch " + d + "/ready; cat > " + d + "/out";
}

/// The bytes the reader in `dir` received, without the markers of a bracketed paste.
inline std::string received(const std::filesystem::path& dir) {
  std::string bytes = read_text(dir / "out");
  for (std::string marker : {"\x1b[200~", "\x1b[201~"}) {
    for (auto at = bytes.find(marker); at != std::string::npos; at = bytes.find(marker)) bytes.erase(at, marker.size());
  }
  return bytes;
}

/// `bytes` with control characters written as \xNN, for a failure message.
inline std::string visible(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) out += c < 0x20 || c == 0x7f ? "\\x" + fmt::format("{:02x}", c) : std::string(1, char(c));
  return out;
}

}  // namespace dunra::desktop_test
