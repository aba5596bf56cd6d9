// Includes run down the floors, never up: a folder of src/ includes its own floor and the floors
// below it. A folder beside it on its own floor is not above it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "test_env.h"

namespace dunra {
namespace {

// The floors, lowest first.
const std::vector<std::vector<std::string>> kFloors = {
    {"support"}, {"platform"}, {"core"}, {"capture", "account", "context"}, {"pipeline"}, {"app"},
};

std::optional<std::size_t> floor_of(const std::string& folder) {
  for (std::size_t level = 0; level < kFloors.size(); ++level) {
    if (std::ranges::find(kFloors[level], folder) != kFloors[level].end()) return level;
  }
  return std::nullopt;
}

// Every quoted include of `src` that runs up the floors or names no floor, as "src/<file>:<line>:
// <include>"; a source file outside every floor's folder is named once, with line 0.
std::vector<std::string> includes_against_the_floors(const std::filesystem::path& src) {
  static const std::regex kInclude(R"(^\s*#\s*include\s*"(([^"/]+)/[^"]*)\")");
  std::vector<std::string> faults;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
    auto extension = entry.path().extension();
    if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
    auto relative = std::filesystem::relative(entry.path(), src);
    std::string name = "src/" + relative.generic_string();
    auto own = floor_of(relative.begin()->string());
    if (!own || std::next(relative.begin()) == relative.end()) {
      faults.push_back(name + ":0: the file is on no floor");
      continue;
    }
    std::ifstream file(entry.path());
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
      std::smatch include;
      if (!std::regex_search(line, include, kInclude)) continue;
      auto target = floor_of(include[2].str());
      if (!target) {
        faults.push_back(name + ":" + std::to_string(number) + ": " + include[1].str() + " is on no floor");
      } else if (*target > *own) {
        faults.push_back(name + ":" + std::to_string(number) + ": " + include[1].str() + " is above " +
                         relative.begin()->string());
      }
    }
  }
  std::ranges::sort(faults);
  return faults;
}

TEST(IncludeFloors, EveryIncludeOfTheSourcesRunsDown) {
  EXPECT_EQ(includes_against_the_floors(DUNRA_SOURCE_DIR "/src"), std::vector<std::string>());
}

void write_source(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

TEST(IncludeFloors, TheCheckNamesTheFileAndLineOfEachIncludeAgainstTheFloors) {
  struct Case {
    const char* file;
    const char* include;
    bool fault;
  };
  const Case cases[] = {
      {"core/stores.cpp", "support/json_reader.h", false},        // down
      {"core/stores.cpp", "platform/shell.h", false},             // down
      {"core/stores.cpp", "core/stores.h", false},                // its own folder
      {"capture/recorder.cpp", "account/sync_push.h", false},     // beside it on its floor
      {"platform/linux/tray.cpp", "platform/shell.h", false},     // a subfolder is its folder's floor
      {"app/startup.cpp", "pipeline/dictation_task.h", false},    // the top reaches everything
      {"core/store_commands.cpp", "account/sync_push.h", true},   // up
      {"platform/platform.h", "core/commands.h", true},           // up
      {"support/log.cpp", "platform/shell.h", true},              // up from the ground
      {"capture/test_record.cpp", "pipeline/engines.h", true},    // up
      {"pipeline/run.cpp", "app/run.h", true},                    // up to the top
      {"core/stores.cpp", "nowhere/thing.h", true},               // a folder on no floor
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " includes " + c.include);
    TempDir tree;
    write_source(tree.path() / "src" / c.file,
                 std::string("// A file.\n#include <vector>\n\n  #  include \"") + c.include + "\"\n");
    auto faults = includes_against_the_floors(tree.path() / "src");
    if (c.fault) {
      ASSERT_EQ(faults.size(), 1u);
      EXPECT_EQ(faults[0].substr(0, faults[0].find(": ")), std::string("src/") + c.file + ":4");
      EXPECT_NE(faults[0].find(c.include), std::string::npos) << faults[0];
    } else {
      EXPECT_EQ(faults, std::vector<std::string>());
    }
  }
}

TEST(IncludeFloors, TheCheckNamesASourceFileOutsideEveryFloor) {
  TempDir tree;
  write_source(tree.path() / "src" / "main.cpp", "#include \"app/run.h\"\n");
  write_source(tree.path() / "src" / "tools" / "gen.cpp", "int x;\n");
  write_source(tree.path() / "src" / "core" / "notes.txt", "#include \"app/run.h\"\n");  // not a source
  EXPECT_EQ(includes_against_the_floors(tree.path() / "src"),
            (std::vector<std::string>{"src/main.cpp:0: the file is on no floor",
                                      "src/tools/gen.cpp:0: the file is on no floor"}));
}

}  // namespace
}  // namespace dunra
