// The folders of an update: when the installation may be replaced, the swap in one exchange or
// in two renames, and the removal of work folders left behind.
#include "context/updater/update_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>

#include "support/installation.h"
#include "test_env.h"

namespace dunra {
namespace {

namespace fs = std::filesystem;

class UpdateFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    make_folder(installation_, "old", 0750);
    make_folder(fresh_, "new", 0700);
  }
  static void make_folder(const fs::path& folder, const std::string& text, int mode) {
    fs::create_directories(folder);
    std::ofstream(folder / "dunra") << text;
    fs::permissions(folder, fs::perms(mode));
  }
  static int mode_of(const fs::path& folder) {
    struct stat st {};
    stat(folder.c_str(), &st);
    return st.st_mode & 07777;
  }

  TempDir dir_;
  fs::path installation_ = dir_.path() / "app";
  fs::path fresh_ = dir_.path() / ".app-update-x" / "new";
  fs::path aside_ = dir_.path() / ".app-update-x" / "old";
};

TEST_F(UpdateFolders, OnlyAMarkedWritableFolderMayBeReplaced) {
  auto unmarked = [](const fs::path& folder) {
    return SelfUpdateRefusal{"not_own_installation", "the folder " + folder.string() +
                                                         " is not an installation of its own (it has no " +
                                                         std::string(kSelfUpdateMarker) + " file)"};
  };
  EXPECT_EQ(why_not_self_updating(installation_), unmarked(installation_));
  fs::create_symlink(fresh_ / "dunra", installation_ / kSelfUpdateMarker);
  EXPECT_EQ(why_not_self_updating(installation_), unmarked(installation_)) << "a link is no marker";
  fs::remove(installation_ / kSelfUpdateMarker);
  std::ofstream(installation_ / kSelfUpdateMarker) << "marked";
  EXPECT_EQ(why_not_self_updating(installation_), std::nullopt);
  EXPECT_EQ(why_not_self_updating(dir_.path() / "missing"), unmarked(dir_.path() / "missing"));
}

// The Debian package's copy says who updates it, even in a folder its user could write.
TEST_F(UpdateFolders, ACopyOfThePackageManagerIsNeverReplaced) {
  std::ofstream(installation_ / kSelfUpdateMarker) << "marked";
  std::ofstream(installation_ / kPackageManagedMarker) << "managed";
  EXPECT_EQ(why_not_self_updating(installation_),
            (SelfUpdateRefusal{"package_manager", "this copy is updated by the package manager"}));
}

TEST_F(UpdateFolders, TheSwapIsOneExchangeThatKeepsTheMode) {
  auto swapped = swap_into_place(fresh_, installation_, aside_);
  ASSERT_TRUE(swapped) << swapped.error();
  EXPECT_EQ(read_text(installation_ / "dunra"), "new");
  EXPECT_EQ(mode_of(installation_), 0750);
  EXPECT_EQ(read_text(fresh_ / "dunra"), "old") << "the old folder took the new one's place";
  EXPECT_FALSE(fs::exists(aside_));
}

TEST_F(UpdateFolders, WithoutTheExchangeTwoRenamesPutTheOldFolderBackOnFailure) {
  auto refused = [](const fs::path&, const fs::path&) {
    errno = EINVAL;
    return -1;
  };
  auto swapped = swap_into_place(fresh_, installation_, aside_, refused);
  ASSERT_TRUE(swapped) << swapped.error();
  EXPECT_EQ(read_text(installation_ / "dunra"), "new");
  EXPECT_EQ(mode_of(installation_), 0750);
  EXPECT_EQ(read_text(aside_ / "dunra"), "old");

  // The second rename fails: the new folder went away after the exchange was refused.
  fs::remove_all(aside_);
  make_folder(fresh_, "newer", 0700);
  auto vanished = [&](const fs::path& fresh, const fs::path&) {
    fs::remove_all(fresh);
    errno = EXDEV;
    return -1;
  };
  auto failed = swap_into_place(fresh_, installation_, aside_, vanished);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "the new version cannot be put in place (Invalid cross-device link)");
  EXPECT_EQ(read_text(installation_ / "dunra"), "new");

  auto gone = [&](const fs::path& fresh, const fs::path&) {
    fs::remove_all(fresh);
    errno = ENOSYS;
    return -1;
  };
  make_folder(fresh_, "newer", 0700);
  failed = swap_into_place(fresh_, installation_, aside_, gone);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "the new version cannot be put in place (No such file or directory)");
  EXPECT_EQ(read_text(installation_ / "dunra"), "new");
  EXPECT_FALSE(fs::exists(aside_));
}

TEST_F(UpdateFolders, OnlyWorkFoldersOfThisInstallationAreRemoved) {
  fs::path place = dir_.path();
  fs::create_directories(place / ".app-update-Ab12Cd" / "new");
  fs::create_directories(place / ".other-update-Ab12Cd");
  std::ofstream(place / ".app-update-file") << "not a folder";
  fs::create_directory_symlink(installation_, place / ".app-update-link");
  auto removed = remove_stale_work_folders(installation_);
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<std::string>{".app-update-Ab12Cd", ".app-update-x"}));
  EXPECT_TRUE(fs::exists(place / ".other-update-Ab12Cd"));
  EXPECT_TRUE(fs::exists(place / ".app-update-file"));
  EXPECT_TRUE(fs::is_symlink(place / ".app-update-link"));
  EXPECT_EQ(read_text(installation_ / "dunra"), "old");
}

}  // namespace
}  // namespace dunra
