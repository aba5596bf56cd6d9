#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/data_dir.h"
#include "core/settings_file.h"
#include "platform/linux/secret_credential_store.h"
#include "test_env.h"

namespace dunra {
namespace {

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

// A fresh process: libsecret keeps its connection to the first bus it used.
TEST(SettingsWithoutKeyringDeathTest, LoadAndSaveWithALogLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        alarm(60);
        TempDir home;
        setenv("HOME", home.path().c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/dunra-test-bus", 1);
        SecretCredentialStore store;
        set_credential_store(&store);
        std::string wrong;
        Config config = load_config(data_file_path("config.json"));
        if (!(config == default_config())) wrong += "not the defaults; ";
        config.device_id = "0123456789abcdef0123456789abcdef";
        if (auto written = write_config_file(data_file_path("config.json"), config); !written) {
          wrong += "save failed: " + written.error() + "; ";
        }
        if (read_all(data_file_path("config.json")).find(config.device_id) == std::string::npos) {
          wrong += "config.json not written; ";
        }
        if (read_log_text().find("správce hesel") == std::string::npos) {
          wrong += "no log line; ";
        }
        fprintf(stderr, "%s\n", wrong.c_str());
        _exit(wrong.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace dunra
