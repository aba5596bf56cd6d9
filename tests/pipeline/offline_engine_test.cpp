#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "fakes/test_app.h"
#include "pipeline/fake_whisper.h"
#include "pipeline/local_files.h"
#include "pipeline/offline_engine.h"
#include "pipeline/whisper_cli.h"
#include "support/read_file.h"

namespace dunra {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct WhisperRun : ::testing::Test {
  TempDir dir;
  fs::path engine = dir.path() / "whisper-cli";
  fs::path model = dir.path() / "ggml-base.bin";
  fs::path wav = dir.path() / "rec_1.wav";
  fs::path text_file = dir.path() / "rec_1.txt";
  void SetUp() override {
    std::ofstream(model) << "model";
    std::ofstream(wav) << "RIFF";
  }
};

TEST_F(WhisperRun, PassesTheArgumentsAndReturnsTheTrimmedTextFileWhichItRemoves) {
  write_fake_whisper(engine, "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"\nprintf '  Ahoj z offline \\n' > \"$out.txt\"");
  auto text = run_whisper_cli(engine, model, "cs", wav);
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, "Ahoj z offline");
  EXPECT_FALSE(fs::exists(text_file));
  EXPECT_TRUE(fs::exists(wav));
  std::string base = (dir.path() / "rec_1").string();
  EXPECT_EQ(read_file(dir.path() / "args"),
            "-m\n" + model.string() + "\n-l\ncs\n-nt\n-otxt\n-f\n" + wav.string() + "\n-of\n" + base + "\n");
}

TEST_F(WhisperRun, ReportsHowTheEngineFailed) {
  struct Case {
    const char* name;
    const char* body;
    Result<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"exit code 1", "echo 'model se nepodařilo načíst' >&2; exit 1",
       fail("whisper exit code Some(1): model se nepodařilo načíst\n")},
      {"killed by a signal", "echo umírám >&2; kill -9 $$", fail("whisper exit code None: umírám\n")},
      {"no text file", "exit 0", std::string()},
  };
  for (const auto& c : cases) {
    write_fake_whisper(engine, c.body);
    EXPECT_EQ(run_whisper_cli(engine, model, "cs", wav), c.expected) << c.name;
  }
}

TEST_F(WhisperRun, AnEngineThatCannotStartFailsWithTheSystemsReason) {
  auto text = run_whisper_cli(dir.path() / "missing", model, "cs", wav);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error(), "spawn whisper: No such file or directory");
}

TEST_F(WhisperRun, AnEngineThatHangsPastTheTimeOutIsEndedAndItsFilesRemoved) {
  // The script's own child keeps the output open: it has to end with the engine.
  write_fake_whisper(engine, "printf 'část' > \"$out.txt\"\nsleep 60\necho nikdy");
  auto started = std::chrono::steady_clock::now();
  auto text = run_whisper_cli(engine, model, "cs", wav, 300ms);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error(), "whisper: rozpoznávání trvalo příliš dlouho a bylo ukončeno");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
  EXPECT_FALSE(fs::exists(wav));
  EXPECT_FALSE(fs::exists(text_file));
}

std::vector<fs::path> recordings_in(const fs::path& dir) {
  std::vector<fs::path> found;
  for (const auto& f : list_files_recursive(dir)) {
    if (f.extension() == ".wav") found.push_back(f);
  }
  return found;
}

TEST(LocalWhisperEngine, RunsTheInstalledEngineOnTheRecordingInLocalDir) {
  TestApp t;
  LocalWhisperEngine engine;
  const std::vector<std::uint8_t> wav{'R', 'I', 'F', 'F'};
  auto missing = engine.recognise(t.app, wav, "cs");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), kOfflineNotDownloaded);

  write_succeeding_whisper(local_engine_path(), "offline text");
  std::ofstream(local_model_path()) << "model";
  auto text = engine.recognise(t.app, wav, "cs");
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, "offline text");
  EXPECT_TRUE(recordings_in(local_dir()).empty());
  EXPECT_EQ(t.runtime.spawned_blocking(), 1);

  write_fake_whisper(local_engine_path(), "exit 3");
  auto failed = engine.recognise(t.app, wav, "cs");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "whisper exit code Some(3): ");
  ASSERT_EQ(recordings_in(local_dir()).size(), 1u);
  EXPECT_EQ(read_file(recordings_in(local_dir())[0]), "RIFF");
}

TEST(LocalStatus, TellsWhetherTheEngineAndTheModelAreThere) {
  TestApp t;
  const std::string dir = local_dir().string();
  EXPECT_EQ(local_status().dump(),
            R"({"dir":")" + dir + R"(","exe":false,"model":false,"model_size_mb":0,"ready":false})");
  fs::create_directories(local_dir());
  std::ofstream(local_model_path()).close();
  fs::resize_file(local_model_path(), 147'951'465);
  EXPECT_EQ(local_status().dump(),
            R"({"dir":")" + dir + R"(","exe":false,"model":true,"model_size_mb":141,"ready":false})");
  fs::create_directories(local_engine_path());  // any kind of entry counts
  EXPECT_EQ(local_status().dump(),
            R"({"dir":")" + dir + R"(","exe":true,"model":true,"model_size_mb":141,"ready":true})");
}

}  // namespace
}  // namespace dunra
