#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "fakes/test_app.h"
#include "pipeline/fake_whisper.h"
#include "pipeline/local_files.h"
#include "pipeline/offline_engine.h"
#include "pipeline/whisper_cli.h"
#include "support/exit_cleanup.h"
#include "support/read_file.h"

#include <future>
#include <optional>
#include <thread>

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

TEST_F(WhisperRun, AnEngineThatHangsPastTheTimeOutIsEndedAndItsTextFileRemoved) {
  // The script's own child keeps the output open: it has to end with the engine.
  write_fake_whisper(engine, "printf 'část' > \"$out.txt\"\nsleep 60\necho nikdy");
  auto started = std::chrono::steady_clock::now();
  auto text = run_whisper_cli(engine, model, "cs", wav, 300ms);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error(), "whisper: rozpoznávání trvalo příliš dlouho a bylo ukončeno");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
  EXPECT_TRUE(fs::exists(wav)) << "the caller's";
  EXPECT_FALSE(fs::exists(text_file));
}

TEST_F(WhisperRun, TheEnginesOutputIsBounded) {
  // Far more than either bound: standard output ends the run, standard error keeps both ends.
  write_fake_whisper(engine, "yes 'ahoj' &\nexec sleep 60");
  auto flooded = run_whisper_cli(engine, model, "cs", wav, 20s);
  EXPECT_EQ(flooded, Result<std::string>(fail("whisper: program vypsal víc než 1024 KiB a byl ukončen")));

  write_fake_whisper(engine, "{ echo ZAČÁTEK; head -c 20000000 /dev/zero | tr '\\0' x; echo KONEC; } >&2; exit 1");
  auto failed = run_whisper_cli(engine, model, "cs", wav, 20s);
  ASSERT_FALSE(failed);
  EXPECT_LT(failed.error().size(), 20'000u);
  EXPECT_TRUE(failed.error().starts_with("whisper exit code Some(1): ZAČÁTEK\nxxx")) << failed.error().substr(0, 80);
  EXPECT_TRUE(failed.error().ends_with("xxxKONEC\n")) << failed.error().substr(failed.error().size() - 40);
  EXPECT_NE(failed.error().find("bajtů) …"), std::string::npos);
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

}

// A fake engine that notes the mode of its recording and its own process id, then behaves as given.
std::string noting_engine(const std::string& then) {
  return "dir=\"$(dirname \"$0\")\"\nstat -c %a \"$out.wav\" > \"$dir/mode\"\necho $$ > \"$dir/pid.part\"\n"
         "mv \"$dir/pid.part\" \"$dir/pid\"\n" + then;
}

TEST(LocalWhisperEngine, TheRecordingIsPrivateAndGoneAfterEveryRun) {
  struct Case {
    const char* name;
    std::string then;
    std::optional<std::string> error_start;
    std::chrono::milliseconds timeout = 30s;  // the runs that end by themselves have time
  };
  const Case cases[] = {
      {"succeeds", "printf 'hotovo' > \"$out.txt\"", std::nullopt},
      {"fails", "printf 'část' > \"$out.txt\"; echo 'model je poškozený' >&2; exit 3",
       "whisper exit code Some(3): model je poškozený"},
      {"hangs", "printf 'část' > \"$out.txt\"; exec sleep 60", "whisper: rozpoznávání trvalo", 1s},
      {"floods its output", "exec yes", "whisper: program vypsal"},
  };
  TestApp t;
  fs::create_directories(local_dir());
  std::ofstream(local_model_path()) << "model";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_fake_whisper(local_engine_path(), noting_engine(c.then));
    auto text = LocalWhisperEngine(c.timeout).recognise(t.app, {'R', 'I', 'F', 'F'}, "cs");
    EXPECT_EQ(text.has_value(), !c.error_start);
    if (c.error_start) {
      EXPECT_TRUE(!text && text.error().starts_with(*c.error_start)) << (text ? *text : text.error());
    }
    // A hung engine may be ended before it looked, on a busy machine.
    if (c.timeout > 1s || fs::exists(local_dir() / "mode")) {
      EXPECT_EQ(read_file(local_dir() / "mode"), "600\n");
    }
    for (const auto& f : list_files_recursive(local_dir())) {
      EXPECT_FALSE(f.filename().string().starts_with("rec_")) << f;
    }
    fs::remove(local_dir() / "pid");
    fs::remove(local_dir() / "mode");
  }
}

bool process_alive(pid_t pid) {
  std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat").value_or("");
  auto state = stat.rfind(") ");
  return state != std::string::npos && stat[state + 2] != 'Z';
}

TEST(LocalWhisperEngine, QuittingDuringARunEndsTheEngineWithWhatItStartedAndRemovesTheRecording) {
  TestApp t;
  LocalWhisperEngine engine;
  fs::create_directories(local_dir());
  std::ofstream(local_model_path()) << "model";
  write_fake_whisper(local_engine_path(), noting_engine("sleep 60 &\necho $! > \"$dir/child\"\nwait"));
  auto run = std::async(std::launch::async, [&] { return engine.recognise(t.app, {'R', 'I', 'F', 'F'}, "cs"); });
  auto started = [&] { return fs::exists(local_dir() / "pid") && read_file(local_dir() / "child").value_or("") != ""; };
  for (auto give_up = std::chrono::steady_clock::now() + 10s; !started() && std::chrono::steady_clock::now() < give_up;) {
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(started());
  const pid_t pids[] = {std::stoi(*read_file(local_dir() / "pid")), std::stoi(*read_file(local_dir() / "child"))};
  ASSERT_EQ(recordings_in(local_dir()).size(), 1u);

  run_exit_cleanups();
  EXPECT_TRUE(recordings_in(local_dir()).empty());
  for (pid_t pid : pids) {
    for (auto give_up = std::chrono::steady_clock::now() + 10s; process_alive(pid) && std::chrono::steady_clock::now() < give_up;) {
      std::this_thread::sleep_for(5ms);
    }
    EXPECT_FALSE(process_alive(pid)) << pid;
  }
  ASSERT_EQ(run.wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(run.get());
}

TEST(LocalWhisperEngine, StartUpRemovesTheRunFilesOfEarlierProcessesOnly) {
  TestApp t;
  fs::create_directories(local_dir());
  TempDir outside;
  std::ofstream(outside.path() / "voice.wav") << "mine";
  const char* removed[] = {"rec_123.wav", "rec_4_5.wav", "rec_4_5.txt"};
  const char* kept[] = {"ggml-base.bin", "record.wav", "rec_x.wav", "rec_.wav", "rec_1_.wav", "rec_1.wav.keep"};
  for (const char* name : removed) std::ofstream(local_dir() / name) << "x";
  for (const char* name : kept) std::ofstream(local_dir() / name) << "x";
  fs::create_symlink(outside.path() / "voice.wav", local_dir() / "rec_9.wav");
  remove_offline_leftovers();
  for (const char* name : removed) EXPECT_FALSE(fs::exists(local_dir() / name)) << name;
  for (const char* name : kept) EXPECT_TRUE(fs::exists(local_dir() / name)) << name;
  EXPECT_EQ(read_file(outside.path() / "voice.wav"), "mine");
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
