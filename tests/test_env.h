#pragma once
// Test helpers: an environment variable or HOME set for one scope, and a temporary folder.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>

#include "core/data_dir.h"

namespace dunra {

class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

/// HOME for one scope, with XDG_DATA_HOME unset so that the data directory lies under it (and never
/// in the data folder of whoever runs the tests).
class ScopedHome {
 public:
  explicit ScopedHome(std::optional<std::string> home) : home_("HOME", std::move(home)), data_home_("XDG_DATA_HOME", std::nullopt) {}

 private:
  ScopedEnv home_;
  ScopedEnv data_home_;
};

class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("dunra-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

/// The whole file as text; empty when it cannot be read.
inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();  // a folder or an unreadable file leaves it empty, where an iterator throws
  return text.str();
}

/// The whole log file of the current data directory; empty when there is none.
inline std::string read_log_text() { return read_text(app_data_dir() / "dunra-log.txt"); }

}  // namespace dunra
