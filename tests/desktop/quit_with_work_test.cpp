// The tray's "Konec" while work is in flight: the real program, signed in, quits during a
// recording and during an upload to a service that never answers, promptly and with status 0.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/settings_file.h"
#include "desktop/program_under_test.h"
#include "desktop/stored_token.h"
#include "desktop/tray_under_test.h"
#include "fakes/fake_http_server.h"
#include "support/process_mark.h"
#include "test_env.h"

namespace dunra::desktop_test {
namespace {

// F8 is let go whatever happened while it was held, so that no later test finds it down.
struct HeldF8 {
  HeldF8() { held = std::system("xdotool keydown F8") == 0; }
  ~HeldF8() { (void)std::system("xdotool keyup F8"); }
  bool held = false;
};

class QuitWithWork : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display_ready(10s));
    sink_ = std::getenv("DUNRA_TEST_MIC_SINK");
    ASSERT_TRUE(sink_) << "runs inside scripts/test-desktop";
    ASSERT_TRUE(token_.stored);
    service_.on("/api/dunra/transcribe", FakeHttpReply::hang());
    chmod(runtime_.path().c_str(), 0700);
    std::filesystem::create_directories(data_dir_);
    Config config = default_config();
    config.onboarded = true;
    config.backend_url = service_.base_url();
    config.asr = asr_;
    config.hotkey = "F8";
    std::ofstream(data_dir_ / "config.json") << config_to_value(config).dump(2);

    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_TRUE(bus_);
    watcher_ = std::make_unique<TestWatcher>(bus_);
    ASSERT_TRUE(spin_until([&] { return watcher_->owned; }, 5s));

    dunra_ = std::make_unique<Child>(
        std::vector<std::string>{DUNRA_BINARY},
        std::map<std::string, std::string>{{"HOME", home_.path().string()},
                                           {"XDG_CONFIG_HOME", (home_.path() / ".config").string()},
                                           {"XDG_CACHE_HOME", (home_.path() / ".cache").string()},
                                           {"XDG_DATA_HOME", (home_.path() / ".local" / "share").string()},
                                           {"XDG_RUNTIME_DIR", runtime_.path().string()},
                                           {"NO_AT_BRIDGE", "1"},
                                           {"GDK_BACKEND", "x11"}});
    // A press is heard once the listener runs and the set-up is done.
    ASSERT_TRUE(spin_until(
        [&] {
          std::string log = read_text(data_dir_ / "dunra-log.txt");
          return log.find("hotkey aktivní") != std::string::npos && log.find("setup_app hotovo") != std::string::npos &&
                 !watcher_->item_name.empty();
        },
        30s))
        << read_text(data_dir_ / "dunra-log.txt");
  }
  void TearDown() override {
    dunra_.reset();
    watcher_.reset();
    if (bus_) g_object_unref(bus_);
  }

  bool overlay_shown() {
    for (const XWindow& w : windows_of(dunra_->pid())) {
      if (w.title == "Dunra" && w.mapped && w.width == 360) return true;
    }
    return false;
  }

  std::optional<int> quit_through_the_tray() {
    EXPECT_TRUE(click_menu_item(bus_, watcher_->item_name, "Konec"));
    return dunra_->wait_exit(10s);
  }

  // Plays speech into the microphone while F8 is held.
  void dictate() {
    std::filesystem::path speech = home_.path() / "speech.wav";
    ASSERT_EQ(Child({"espeak-ng", "-v", "cs", "-w", speech.string(), "ahoj jak se máš"}, {}).wait_exit(20s), 0);
    HeldF8 f8;
    ASSERT_TRUE(f8.held);
    ASSERT_TRUE(spin_until([&] { return overlay_shown(); }, 10s));
    Child played({"paplay", std::string("--device=") + sink_, speech.string()}, {});
    EXPECT_EQ(played.wait_exit(20s), 0);
  }

  std::string asr_ = "groq";
  const char* sink_ = nullptr;
  StoredToken token_;
  FakeHttpServer service_;
  TempDir home_;
  TempDir runtime_;
  std::filesystem::path data_dir_ = home_data_dir(home_.path());
  GDBusConnection* bus_ = nullptr;
  std::unique_ptr<TestWatcher> watcher_;
  std::unique_ptr<Child> dunra_;
};

TEST_F(QuitWithWork, DuringARecording) {
  HeldF8 f8;
  ASSERT_TRUE(f8.held);
  ASSERT_TRUE(spin_until([&] { return overlay_shown(); }, 10s));
  EXPECT_EQ(quit_through_the_tray(), 0);
}

TEST_F(QuitWithWork, DuringAnUploadThatNeverEnds) {
  ASSERT_NO_FATAL_FAILURE(dictate());
  auto uploading = [&] {
    for (const auto& r : service_.requests()) {
      if (r.path == "/api/dunra/transcribe") return true;
    }
    return false;
  };
  ASSERT_TRUE(spin_until(uploading, 20s)) << read_text(data_dir_ / "dunra-log.txt");
  EXPECT_EQ(quit_through_the_tray(), 0);
}

// The offline engine: a script that starts a child of its own, notes both, and never ends.
class QuitDuringOfflineRecognition : public QuitWithWork {
 protected:
  void SetUp() override {
    asr_ = "local";
    std::filesystem::create_directories(local_);
    std::ofstream(local_ / "ggml-base.bin") << "model";
    std::ofstream(local_ / "whisper-cli") << "#!/bin/sh\ndir=\"$(dirname \"$0\")\"\nsleep 600 &\n"
                                             "echo $! > \"$dir/child\"\necho $$ > \"$dir/pid\"\nwait\n";
    chmod((local_ / "whisper-cli").c_str(), 0755);
    QuitWithWork::SetUp();
  }

  std::vector<std::filesystem::path> recordings() {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(local_)) {
      if (entry.path().filename().string().starts_with("rec_")) found.push_back(entry.path());
    }
    return found;
  }

  std::filesystem::path local_ = data_dir_ / "local";
};

bool process_alive(pid_t pid) {
  std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
  auto state = stat.rfind(") ");
  return state != std::string::npos && stat[state + 2] != 'Z';
}

// The engine runs; its process and the child it started.
struct RunningEngine {
  pid_t engine = -1;
  pid_t child = -1;
};

class EndedDuringOfflineRecognition : public QuitDuringOfflineRecognition {
 protected:
  RunningEngine dictate_until_the_engine_runs() {
    dictate();
    auto running = [&] { return !read_text(local_ / "pid").empty() && !read_text(local_ / "child").empty(); };
    EXPECT_TRUE(spin_until(running, 20s)) << read_text(data_dir_ / "dunra-log.txt");
    // The recording, and the record of the engine's process group (written once the engine runs).
    EXPECT_TRUE(spin_until([&] { return recordings().size() == 2; }, 5s));
    EXPECT_EQ(std::ranges::count(recordings(), std::filesystem::path(".wav"), &std::filesystem::path::extension), 1);
    return {std::stoi(read_text(local_ / "pid")), std::stoi(read_text(local_ / "child"))};
  }

  std::optional<int> end_with(int signal) {
    EXPECT_EQ(kill(dunra_->pid(), signal), 0);
    return dunra_->wait_exit(10s);
  }

  void expect_nothing_left(const RunningEngine& run) {
    for (pid_t pid : {run.engine, run.child}) {
      EXPECT_TRUE(spin_until([&] { return !process_alive(pid); }, 5s)) << pid;
    }
    EXPECT_TRUE(recordings().empty());
  }
};

TEST_F(EndedDuringOfflineRecognition, TheTraysQuitEndsTheEngineWithWhatItStartedAndRemovesTheRecording) {
  RunningEngine run = dictate_until_the_engine_runs();
  ASSERT_GT(run.child, 0);
  EXPECT_EQ(quit_through_the_tray(), 0);
  expect_nothing_left(run);
}

// A logout or `systemctl --user stop` sends SIGTERM (a closed terminal SIGHUP): a quit.
TEST_F(EndedDuringOfflineRecognition, SigtermQuitsAsTheTrayDoes) {
  RunningEngine run = dictate_until_the_engine_runs();
  ASSERT_GT(run.child, 0);
  EXPECT_EQ(end_with(SIGTERM), 0);
  expect_nothing_left(run);
}

TEST_F(EndedDuringOfflineRecognition, SighupQuitsAsTheTrayDoes) {
  RunningEngine run = dictate_until_the_engine_runs();
  ASSERT_GT(run.child, 0);
  EXPECT_EQ(end_with(SIGHUP), 0);
  expect_nothing_left(run);
}

// Nothing runs at a kill -9, yet neither the engine nor what it started outlives the program.
TEST_F(EndedDuringOfflineRecognition, TheEngineAndWhatItStartedDieWithAProgramKilledOutright) {
  RunningEngine run = dictate_until_the_engine_runs();
  ASSERT_GT(run.child, 0);
  end_with(SIGKILL);
  for (pid_t pid : {run.engine, run.child}) {
    EXPECT_TRUE(spin_until([&] { return !process_alive(pid); }, 5s)) << pid;
    kill(pid, SIGKILL);
  }
}

// A process group of its own led by a shell with a child, as an engine an earlier run left.
struct LeftGroup {
  explicit LeftGroup(const std::filesystem::path& child_file)
      : leader({"setsid", "/bin/sh", "-c", "sleep 600 & echo $! > " + child_file.string() + "; wait"}, {}) {
    spin_until([&] { return !read_text(child_file).empty(); }, 5s);
    child = std::atoi(read_text(child_file).c_str());
  }
  ~LeftGroup() { kill(-leader.pid(), SIGKILL); }
  Child leader;
  pid_t child = 0;
};

// Records of engines of an earlier run, found at the start: one whose group still runs, and one
// whose id a foreign process (started at another time) holds now.
class StartAfterALeftEngine : public QuitDuringOfflineRecognition {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(local_);
    left_ = std::make_unique<LeftGroup>(home_.path() / "left-child");
    foreign_ = std::make_unique<LeftGroup>(home_.path() / "foreign-child");
    ASSERT_GT(left_->child, 0);
    ASSERT_GT(foreign_->child, 0);
    auto left = process_mark(left_->leader.pid());
    auto foreign = process_mark(foreign_->leader.pid());
    ASSERT_TRUE(left && foreign);
    ++foreign->start_ticks;
    std::ofstream(local_ / "rec_1_1.pid") << mark_text(*left);
    std::ofstream(local_ / "rec_2_1.pid") << mark_text(*foreign);
    QuitDuringOfflineRecognition::SetUp();
  }

  std::unique_ptr<LeftGroup> left_;
  std::unique_ptr<LeftGroup> foreign_;
};

TEST_F(StartAfterALeftEngine, EndsTheLeftEngineWithItsChildAndLeavesTheForeignProcess) {
  EXPECT_TRUE(spin_until([&] { return !process_alive(left_->leader.pid()) && !process_alive(left_->child); }, 5s));
  EXPECT_TRUE(process_alive(foreign_->leader.pid()));
  EXPECT_TRUE(process_alive(foreign_->child));
  EXPECT_TRUE(recordings().empty());
}

}  // namespace
}  // namespace dunra::desktop_test
