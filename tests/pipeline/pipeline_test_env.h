#pragma once
// A private data directory for one test, and the log lines written into it.
#include <fstream>
#include <string>
#include <vector>

#include "core/data_dir.h"
#include "test_env.h"

namespace dunra {

class PrivateDataDir {
 public:
  PrivateDataDir() : home_(dir_.path().string()) {}
  /// The messages of the log file, without their time stamps.
  std::vector<std::string> log_lines() const {
    std::vector<std::string> lines;
    std::ifstream in(data_file_path("dunra-log.txt"));
    for (std::string line; std::getline(in, line);) lines.push_back(line.substr(line.find("] ") + 2));
    return lines;
  }
  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  TempDir dir_;
  ScopedHome home_;
};

}  // namespace dunra
