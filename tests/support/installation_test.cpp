#include "support/installation.h"

#include <gtest/gtest.h>

#include <fstream>

#include "test_env.h"

namespace dunra {
namespace {

namespace fs = std::filesystem;

// Starting at login names bin/dunra only when it is the link of a marked installation.
TEST(Installation, TheStableLauncherIsTheLinkInBinOfAMarkedInstallation) {
  TempDir prefix;
  fs::path folder = prefix.path() / "lib" / "dunra", program = folder / "dunra", launcher = prefix.path() / "bin" / "dunra";
  fs::create_directories(folder);
  fs::create_directories(launcher.parent_path());
  std::ofstream(program) << "program";
  EXPECT_EQ(stable_launcher(program), program) << "no marker, no link";
  std::ofstream(folder / kSelfUpdateMarker) << "marked";
  EXPECT_EQ(stable_launcher(program), program) << "no link";
  std::ofstream(launcher) << "a copy";
  EXPECT_EQ(stable_launcher(program), program) << "a copy is not the link";
  fs::remove(launcher);
  std::ofstream(prefix.path() / "other") << "other";
  fs::create_symlink("../other", launcher);
  EXPECT_EQ(stable_launcher(program), program) << "a link elsewhere";
  fs::remove(launcher);
  fs::create_symlink("../lib/dunra/dunra", launcher);
  EXPECT_EQ(stable_launcher(program), launcher);
  fs::remove(folder / kSelfUpdateMarker);
  EXPECT_EQ(stable_launcher(program), program) << "the marker is gone";
}

}  // namespace
}  // namespace dunra
