#include "core/log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <latch>
#include <regex>
#include <sstream>
#include <thread>

#include "core/data_dir.h"
#include "test_env.h"

namespace dunra {
namespace {

class LogTest : public ::testing::Test {
 protected:
  std::filesystem::path dir() const { return app_data_dir(); }
  std::filesystem::path log() const { return dir() / "dunra-log.txt"; }
  std::filesystem::path previous() const { return dir() / "dunra-log.1.txt"; }

  static std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  void fill_log(std::size_t size) {
    std::filesystem::create_directories(dir());
    std::ofstream(log(), std::ios::binary) << std::string(size, 'x');
  }

  TempDir home_;
  ScopedHome env_{home_.path().string()};
};

TEST_F(LogTest, CreatesAPrivateDirectoryAndFileAndWritesTimeStampedLines) {
  append_log("stats: první");
  append_log("audio: druhá");

  struct stat info {};
  ASSERT_EQ(::stat(dir().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(log().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  EXPECT_TRUE(std::regex_match(read(log()), std::regex(R"(\[1[0-9]{9}\] stats: první\n\[1[0-9]{9}\] audio: druhá\n)")))
      << read(log());
}

TEST_F(LogTest, AFileOfExactlyTheLimitIsAppendedTo) {
  fill_log(1'000'000);
  append_log("next");
  EXPECT_FALSE(std::filesystem::exists(previous()));
  auto bytes = read(log());
  EXPECT_GT(bytes.size(), 1'000'000u);
  EXPECT_TRUE(bytes.ends_with("] next\n"));
}

TEST_F(LogTest, AFileOverTheLimitIsMovedAsideReplacingTheOlderOne) {
  std::filesystem::create_directories(dir());
  std::ofstream(previous()) << "oldest";
  fill_log(1'000'001);
  append_log("fresh");
  EXPECT_EQ(read(previous()), std::string(1'000'001, 'x'));
  auto bytes = read(log());
  EXPECT_TRUE(bytes.starts_with("[")) << bytes;
  EXPECT_TRUE(bytes.ends_with("] fresh\n")) << bytes;
}

TEST_F(LogTest, ThreadsRotatingAtOnceLoseNoLineAndKeepTheRotatedLog) {
  constexpr int kThreads = 8;
  for (int round = 0; round < 20; ++round) {
    fill_log(1'000'001);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&start, t] {
        start.arrive_and_wait();
        append_log("thread " + std::to_string(t));
      });
    }
    for (auto& thread : threads) thread.join();
    ASSERT_EQ(std::filesystem::file_size(previous()), 1'000'001u) << "round " << round;
    auto lines = read(log());
    ASSERT_EQ(std::count(lines.begin(), lines.end(), '\n'), kThreads) << "round " << round;
  }
}

TEST_F(LogTest, AnUnwritableDataDirectoryIsIgnored) {
  // A file where the directory should be: nothing can be created, and nothing fails.
  std::filesystem::create_directories(dir().parent_path());
  std::ofstream(dir()) << "in the way";
  append_log("lost");
  EXPECT_EQ(read(dir()), "in the way");
}

}  // namespace
}  // namespace dunra
