#include "support/archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "fakes/file_size_limit.h"
#include "fakes/tar_archive.h"
#include "fakes/test_archive.h"
#include "test_env.h"

namespace dunra {
namespace {

namespace fs = std::filesystem;
using Kind = TarEntry::Kind;

std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ArchiveUnpack : public ::testing::Test {
 protected:
  Result<void> unpack(const std::vector<TarEntry>& entries) {
    fs::path archive = dir_.path() / "a.tar.gz";
    write_tar_gz(archive, entries);
    fs::remove_all(into_);
    fs::create_directories(into_);
    return unpack_tar_gz(archive, into_);
  }
  TempDir dir_;
  fs::path into_ = dir_.path() / "into";
};

TEST_F(ArchiveUnpack, UnpacksFilesFoldersAndLinksInside) {
  auto ok = unpack({
      TarEntry::folder("./"),
      TarEntry::file("./dunra", "#!/bin/sh\n", 04755),
      TarEntry::folder("lib/"),
      TarEntry::file("lib/libx.so.1", "lib", 0644),
      TarEntry::symlink("lib/libx.so", "libx.so.1"),
      TarEntry::file("share/dunra/legal/LICENSE.txt", "licence"),
      TarEntry::symlink("share/dunra/lib", "../../lib"),
      TarEntry::hardlink("dunra-copy", "./dunra"),
      TarEntry::file("čeština/ž.txt", "ž"),
  });
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(read_text(into_ / "dunra"), "#!/bin/sh\n");
  struct stat st {};
  ASSERT_EQ(stat((into_ / "dunra").c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR);
  EXPECT_FALSE(st.st_mode & S_ISUID);  // set-id bits are not restored
  EXPECT_EQ(read_text(into_ / "lib" / "libx.so"), "lib");
  EXPECT_EQ(read_text(into_ / "share/dunra/lib/libx.so.1"), "lib");
  EXPECT_EQ(read_text(into_ / "dunra-copy"), "#!/bin/sh\n");
  EXPECT_EQ(read_text(into_ / "čeština" / "ž.txt"), "ž");
}

TEST_F(ArchiveUnpack, RefusesEntriesThatLeaveTheFolder) {
  const std::pair<std::vector<TarEntry>, std::string> cases[] = {
      {{TarEntry::file("/tmp/dunra-absolute", "x")}, "the archive entry \"/tmp/dunra-absolute\" lies outside the folder"},
      {{TarEntry::file("../escape", "x")}, "the archive entry \"../escape\" lies outside the folder"},
      {{TarEntry::file("a/../../escape", "x")}, "the archive entry \"a/../../escape\" lies outside the folder"},
      {{TarEntry::symlink("up", "..")}, "the archive entry \"up\" links outside the folder"},
      {{TarEntry::symlink("a/up", "../../x")}, "the archive entry \"a/up\" links outside the folder"},
      {{TarEntry::symlink("abs", "/etc")}, "the archive entry \"abs\" links outside the folder"},
      {{TarEntry::hardlink("hard", "../x")}, "the archive entry \"hard\" links outside the folder"},
      {{TarEntry::hardlink("hard", "/etc/passwd")}, "the archive entry \"hard\" links outside the folder"},
      {{TarEntry::special("null", Kind::CharDevice)}, "the archive entry \"null\" is not a file, folder or link"},
      {{TarEntry::special("pipe", Kind::Fifo)}, "the archive entry \"pipe\" is not a file, folder or link"},
      // Each link stays inside by its own name, but together they lead out.
      {{TarEntry::folder("d/"), TarEntry::symlink("d/y", ".."), TarEntry::symlink("x", "d/y/..")},
       "the archive entry \"x\" links outside the folder"},
  };
  for (const auto& [entries, error] : cases) {
    SCOPED_TRACE(error);
    auto refused = unpack(entries);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), error);
  }
  EXPECT_FALSE(fs::exists(dir_.path() / "escape"));
  EXPECT_FALSE(fs::exists("/tmp/dunra-absolute"));
}

// Links that pass a check of their own names but lead outside when the kernel follows them
// through the links unpacked before them; a later entry would write through them.
TEST_F(ArchiveUnpack, FollowsLinksAsTheKernelDoes) {
  fs::path outside = dir_.path() / "outside-file";
  const std::pair<std::vector<TarEntry>, std::string> cases[] = {
      {{TarEntry::symlink("a", "."), TarEntry::symlink("s", "a/../outside-file"), TarEntry::file("s", "escaped")},
       "the archive entry \"s\" links outside the folder"},
      {{TarEntry::folder("d/"), TarEntry::symlink("d/l", "../outside-file"), TarEntry::hardlink("h", "d/l"),
        TarEntry::file("h", "escaped")},
       "the archive entry \"h\" is a hard link to a symbolic link"},
      {{TarEntry::symlink("a", "."), TarEntry::symlink("b", "a/a/a/.."), TarEntry::file("b/outside-file", "escaped")},
       "the archive entry \"b\" links outside the folder"},
      {{TarEntry::symlink("loop", "loop/x")}, "the archive entry \"loop\" links outside the folder"},
  };
  for (const auto& [entries, error] : cases) {
    SCOPED_TRACE(error);
    auto refused = unpack(entries);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), error);
    EXPECT_FALSE(fs::exists(fs::symlink_status(outside)));
  }
  // Through a link that stays inside, a name still resolves to where the kernel takes it.
  auto ok = unpack({TarEntry::folder("d/"), TarEntry::symlink("a", "."), TarEntry::symlink("d/up", "../a/d"),
                    TarEntry::file("d/f", "f"), TarEntry::hardlink("g", "a/d/f")});
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(read_text(into_ / "g"), "f");
}

// A write that fails half-way (here past the file size limit, as on a full disk) fails both
// unpackers with the system's reason instead of leaving a file padded with a hole.
TEST_F(ArchiveUnpack, AWriteThatFailsHalfWayFailsBothUnpackers) {
  std::string big(1 << 20, 'b');
  fs::path archive = dir_.path() / "big.tar.gz";
  write_tar_gz(archive, {TarEntry::file("small", "s"), TarEntry::file("big", big)});
  std::string in_memory = make_test_archive(TestArchiveFormat::TarGz, {{"small", "s"}, {"big", big}});
  fs::path update = dir_.path() / "update", engine = dir_.path() / "engine";
  fs::create_directories(update);
  fs::create_directories(engine);
  std::string errors = run_with_file_size_limit(256 * 1024, [&] {
    auto a = unpack_tar_gz(archive, update);
    auto b = unpack_archive(in_memory, engine);
    return (a ? "unpacked" : a.error()) + "\n" + (b ? "unpacked" : b.error());
  });
  EXPECT_EQ(errors,
            "the archive entry \"big\" cannot be written: Write failed: File too large\nWrite failed: File too large");
}

TEST_F(ArchiveUnpack, RefusesWritingThroughALink) {
  auto refused = unpack({TarEntry::folder("d/"), TarEntry::symlink("link", "d"), TarEntry::file("link/file", "x")});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("\"link/file\" cannot be written"), std::string::npos) << refused.error();
}

TEST_F(ArchiveUnpack, RefusesWhatIsNotAGzipTar) {
  fs::path plain = dir_.path() / "plain.tar.gz";
  std::ofstream(plain) << "not an archive";
  fs::create_directories(into_);
  EXPECT_FALSE(unpack_tar_gz(plain, into_));
  EXPECT_FALSE(unpack_tar_gz(dir_.path() / "missing.tar.gz", into_));
}

}  // namespace
}  // namespace dunra
