// The legal documents where the program looks for them: installed by `cmake --install`, and in
// the source tree for a program run from its build folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "desktop/program_under_test.h"
#include "fakes/test_app.h"
#include "platform/linux/gtk_shell.h"

namespace dunra::desktop_test {
namespace {

TEST(LegalDocuments, OpenLegalOpensEachDocumentOfTheInstalledAndTheBuildTreeProgram) {
  TempDir prefix;
  {
    int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    Child install({DUNRA_CMAKE, "--install", DUNRA_BUILD_DIR, "--prefix", prefix.path().string()}, {}, quiet);
    ::close(quiet);
    ASSERT_EQ(install.wait_exit(120s), 0);
  }
  // The program as it runs when started through bin/dunra: the link's target.
  const std::filesystem::path installed = prefix.path() / "lib" / "dunra" / "dunra";
  auto perms = std::filesystem::status(installed).permissions();
  EXPECT_NE(perms & std::filesystem::perms::owner_exec, std::filesystem::perms::none);

  const std::pair<std::filesystem::path, std::filesystem::path> programs[] = {
      {installed, prefix.path() / "lib" / "dunra"},
      {DUNRA_BINARY, DUNRA_SOURCE_DIR},
  };
  for (const auto& [program, resources] : programs) {
    SCOPED_TRACE(program.string());
    auto found = GtkShell::resource_dir_of(program);
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(*found, resources);

    TestApp t;
    CommandTable table;
    register_core_commands(table);
    t.shell.resources = *found;
    for (const char* doc : {"eula", "privacy", "copyright"}) {
      ASSERT_TRUE(t.invoke(table, "open_legal", {{"doc", doc}})) << doc;
      std::filesystem::path opened = t.desktop.opened().back();
      EXPECT_TRUE(std::filesystem::is_regular_file(opened)) << opened;
      std::error_code ec;
      EXPECT_GT(std::filesystem::file_size(opened, ec), 0u) << opened;
    }
  }
}

}  // namespace
}  // namespace dunra::desktop_test
