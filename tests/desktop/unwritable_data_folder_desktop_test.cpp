// The real program whose data folder can no longer be written after its start (a disk gone
// read-only, a folder replaced): a history delete in the main window says so and keeps the row,
// since the entry is still in the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "core/settings_file.h"
#include "desktop/page_probe.h"
#include "desktop/page_user.h"
#include "desktop/program_in_home.h"
#include "test_env.h"

namespace dunra::desktop_test {
namespace {

// Puts a plain file where the data folder was (refused to root too), and the folder back at the end.
class BlockedFolder {
 public:
  explicit BlockedFolder(std::filesystem::path folder) : folder_(std::move(folder)) {
    std::filesystem::rename(folder_, aside());
    std::ofstream(folder_) << "not a folder";
  }
  ~BlockedFolder() {
    std::filesystem::remove(folder_);
    std::filesystem::rename(aside(), folder_);
  }

 private:
  std::filesystem::path aside() const { return folder_.string() + ".aside"; }
  std::filesystem::path folder_;
};

constexpr const char* kRows = "return document.querySelectorAll('.hist-item').length";

TEST(UnwritableDataFolderDesktop, AHistoryDeleteShowsTheErrorAndKeepsTheRow) {
  ASSERT_TRUE(display_ready(10s));
  Config config = default_config();
  config.onboarded = true;
  ProgramInHome dunra(config_to_value(config).dump(2), DUNRA_PROBE_BINARY);
  auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  std::ofstream(dunra.data_dir() / "history.json")
      << nlohmann::json::array({{{"id", "h2"}, {"text", "Druhý diktát"}, {"ts", now - 60}},
                                {{"id", "h1"}, {"text", "První diktát"}, {"ts", now - 120}}}).dump();
  ASSERT_TRUE(dunra.start_and_wait_until_ready(30s)) << dunra.logs();
  PageProbe probe(dunra.probe_socket());
  ASSERT_TRUE(probe.show("menu"));
  ASSERT_TRUE(probe.wait_for("menu", "document.querySelectorAll('.hist-item').length === 2", 20s)) << dunra.logs();
  // Signed out, the program asks for a sign-in in this same notice 1.8 s after its start: let it
  // come first, so it cannot cover the error.
  ASSERT_TRUE(probe.wait_for("menu", "el('toast').textContent.startsWith('🔒')", 10s));

  {
    BlockedFolder blocked(dunra.data_dir());
    ASSERT_EQ(probe.eval("menu", pressing(".hist-item[data-id=h2] .hist-del")), "");
    ASSERT_TRUE(probe.wait_for("menu", "!el('confirm').hidden"));
    probe.snapshot("menu", "menu-delete-confirm-cs");
    ASSERT_EQ(probe.eval("menu", pressing("#confirm-ok")), "");
    EXPECT_TRUE(probe.wait_for("menu", "el('toast').textContent.startsWith('Chyba: ')"))
        << probe.eval("menu", "return el('toast').textContent");
    probe.snapshot("menu", "menu-delete-unwritable-cs");
    // Drawn again from the core, the row is still there.
    probe.eval("menu", "await redrawHistory(); return 0");
    EXPECT_EQ(probe.eval("menu", kRows), 2);
  }
  std::string file = read_text(dunra.data_dir() / "history.json");
  EXPECT_NE(file.find("Druhý diktát"), std::string::npos);
}

}  // namespace
}  // namespace dunra::desktop_test
