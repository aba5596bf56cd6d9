#include "pipeline/local_files.h"

#include "core/data_dir.h"
#include "support/unicode.h"

namespace dunra {

namespace fs = std::filesystem;

fs::path local_dir() { return app_data_dir() / "local"; }

fs::path local_engine_path() { return local_dir() / "whisper-cli"; }

fs::path local_model_path() { return local_dir() / "ggml-base.bin"; }

nlohmann::ordered_json local_status() {
  std::error_code ec;
  const bool exe = fs::exists(fs::status(local_engine_path(), ec));
  const bool model = fs::exists(fs::status(local_model_path(), ec));
  auto size = fs::file_size(local_model_path(), ec);
  const std::uintmax_t size_mb = ec ? 0 : size >> 20;
  return {{"dir", unicode::lossy_utf8(local_dir().string())},
          {"exe", exe},
          {"model", model},
          {"model_size_mb", size_mb},
          {"ready", exe && model}};
}

std::vector<fs::path> list_files_recursive(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  fs::directory_iterator entries(folder, ec);
  if (ec) return files;
  for (const auto& entry : entries) {
    auto kind = entry.symlink_status(ec);
    if (ec) continue;
    if (fs::is_directory(kind)) {
      auto below = list_files_recursive(entry.path());
      files.insert(files.end(), below.begin(), below.end());
    } else if (fs::is_regular_file(kind)) {
      files.push_back(entry.path());
    }
  }
  return files;
}

}  // namespace dunra
