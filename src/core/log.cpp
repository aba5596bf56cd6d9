#include "core/log.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/data_dir.h"

namespace dunra {

namespace {
constexpr std::uintmax_t kRotateAbove = 1'000'000;
}  // namespace

void append_log(std::string_view message) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path dir = app_data_dir();
  fs::create_directories(dir, ec);
  fs::path path = dir / "dunra-log.txt";
  if (auto size = fs::file_size(path, ec); !ec && size > kRotateAbove) {
    fs::rename(path, dir / "dunra-log.1.txt", ec);
  }
  std::FILE* file = std::fopen(path.c_str(), "a");
  if (!file) return;
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
  std::string line = "[" + std::to_string(seconds < 0 ? 0 : seconds) + "] ";
  line.append(message);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), file);
  std::fclose(file);
}

}  // namespace dunra
