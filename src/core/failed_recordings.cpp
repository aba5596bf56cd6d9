// The folder of recordings whose transcription failed for good.
#include <algorithm>

#include "core/data_dir.h"
#include "core/stores.h"

namespace dunra {

std::filesystem::path failed_dir() { return app_data_dir() / "failed"; }

std::vector<std::filesystem::path> list_failed_recordings() {
  std::vector<std::filesystem::path> recordings;
  std::error_code ec;
  std::filesystem::directory_iterator it(failed_dir(), ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const auto& path = it->path();
    if (path.extension() == ".wav") recordings.push_back(path);
  }
  std::sort(recordings.begin(), recordings.end());
  return recordings;
}

}  // namespace dunra
