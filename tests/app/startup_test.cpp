#include "app/startup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "core/data_dir.h"
#include "core/device_cell.h"
#include "core/settings_file.h"
#include "core/stores.h"
#include "fakes/fake_credential_store.h"
#include "test_env.h"

namespace dunra {
namespace {

void write_file(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

const char* kUsableConfig =
    R"({"hotkey": "F9", "language": "cs", "cleanup": true, "soniox_key": "", "anthropic_key": "", "device_id": "DEVICE"})";

// `id` as it stands inside the JSON string.
std::string config_with_device_id(const std::string& id) {
  std::string text = kUsableConfig;
  return text.replace(text.find("DEVICE"), 6, id);
}

// What the audio worker was handed; it signals ready at once, from its own thread.
struct WorkerSeen {
  std::string input_device;
  Shared<CaptureFormat> format;
  Receiver<AudioCommand> commands;
};

class Startup : public ::testing::Test {
 protected:
  Startup() { set_credential_store(&credentials); }
  ~Startup() override { set_credential_store(nullptr); }
  std::shared_ptr<DunraState> start() {
    return start_state([this](ReadySignal ready, Receiver<AudioCommand> commands, std::string device,
                              Shared<CaptureFormat> format) {
      seen.input_device = device;
      seen.format = format;
      seen.commands = std::move(commands);
      std::thread([ready = std::move(ready), format]() mutable {
        {
          std::lock_guard lock(format->mutex);
          format->value = CaptureFormat{2, 44100, SampleKind::I16};
        }
        ready.send({});
      }).detach();
    });
  }
  std::filesystem::path dir() const { return app_data_dir(); }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir home;
  ScopedHome home_env{home.path().string()};
  FakeCredentialStore credentials;
  WorkerSeen seen;
};

TEST_F(Startup, FirstStartMakesADeviceIdAndWritesOnlyTheSettings) {
  auto state = start();
  Config config = clone_config(*state);
  EXPECT_TRUE(std::regex_match(config.device_id, std::regex("[0-9a-f]{32}"))) << config.device_id;
  config.device_id.clear();
  EXPECT_EQ(config, default_config());
  EXPECT_EQ(files(), (std::vector<std::string>{"config.json"}));
  EXPECT_EQ(load_config(state->config_path).device_id, clone_config(*state).device_id);
  EXPECT_TRUE(device_id().has_value());  // once-set: an earlier start in this process may have set it
  EXPECT_TRUE(state->dictionary->value.empty());
  EXPECT_TRUE(state->snippets->value.empty());
  EXPECT_TRUE(state->history->value.empty());
  EXPECT_EQ(state->last_text->value, "");
  EXPECT_FALSE(*state->recording);
  EXPECT_EQ(state->history_path, dir() / "history.json");
}

TEST_F(Startup, WaitsForTheAudioWorkerAndSharesItsFormatAndCommands) {
  write_file(dir() / "config.json", std::regex_replace(config_with_device_id("abc"), std::regex("\"cleanup\""),
                                                       "\"input_device\": \"USB mic\", \"cleanup\""));
  auto state = start();
  EXPECT_EQ(seen.input_device, "USB mic");
  EXPECT_EQ(seen.format, state->capture_format);
  EXPECT_EQ(state->capture_format->value, (CaptureFormat{2, 44100, SampleKind::I16}));
  ASSERT_TRUE(state->audio_tx.send(AudioStop{}));
  auto [status, command] = seen.commands.try_recv();
  ASSERT_EQ(status, RecvStatus::Value);
  EXPECT_TRUE(std::holds_alternative<AudioStop>(*command));
}

TEST_F(Startup, GoesOnWhenTheWorkerEndsWithoutSignalling) {
  auto state = start_state([](ReadySignal ready, Receiver<AudioCommand>, std::string, Shared<CaptureFormat>) {
    std::thread([ready = std::move(ready)]() mutable { ready.reset(); }).detach();
  });
  EXPECT_EQ(state->capture_format->value, (CaptureFormat{1, 48000, SampleKind::F32}));
}

TEST_F(Startup, AnUnusableSettingsFileIsKeptAsideAndReplacedByDefaults) {
  std::string bad = std::string(kUsableConfig) + " {}";
  write_file(dir() / "config.json", bad);
  auto state = start();
  Config config = clone_config(*state);
  EXPECT_EQ(config.hotkey, "F8");
  EXPECT_EQ(config.device_id.size(), 32u);
  EXPECT_EQ(load_config(dir() / "config.json"), config);
  bool kept = false;
  for (const auto& name : files()) kept |= name != "config.json" && read_text(dir() / name) == bad;
  EXPECT_TRUE(kept);
}

TEST_F(Startup, ASettingsFileWithoutARequiredKeyIsUnusable) {
  write_file(dir() / "config.json", R"({"hotkey": "F9", "language": "cs", "cleanup": true, "soniox_key": ""})");
  auto state = start();
  EXPECT_EQ(clone_config(*state).hotkey, "F8");
  EXPECT_EQ(files().size(), 2u);  // the new file and the one kept aside
}

TEST_F(Startup, OnlyABlankDeviceIdIsReplaced) {
  write_file(dir() / "config.json", config_with_device_id(R"( \t )"));
  auto state = start();
  std::string made = clone_config(*state).device_id;
  EXPECT_EQ(made.size(), 32u);
  EXPECT_EQ(load_config(dir() / "config.json").device_id, made);
  EXPECT_EQ(clone_config(*state).hotkey, "F9");

  std::string kept = config_with_device_id(" abc ");
  write_file(dir() / "config.json", kept);
  auto again = start();
  EXPECT_EQ(clone_config(*again).device_id, " abc ");
  EXPECT_EQ(read_text(dir() / "config.json"), kept);  // not rewritten
}

TEST_F(Startup, ListFilesAreReadAndUnusableOnesLeftUntouched) {
  write_file(dir() / "dictionary.json", R"([{"to": "B"}])");
  std::string snippets = R"([{"trigger": "adr"}])";
  write_file(dir() / "snippets.json", snippets);
  auto state = start();
  EXPECT_EQ(state->dictionary->value, (std::vector<DictEntry>{{"", "B"}}));
  EXPECT_TRUE(state->snippets->value.empty());
  EXPECT_EQ(read_text(dir() / "snippets.json"), snippets);
  EXPECT_EQ(read_text(dir() / "dictionary.json"), R"([{"to": "B"}])");
}

TEST_F(Startup, HistoryEntriesWithoutIdGetOneAndTheFileIsRewritten) {
  write_file(dir() / "history.json", R"([{"id": "h1", "text": "a", "ts": 2}, {"text": "b", "ts": 1}, {"id": "", "text": "c", "ts": 0}])");
  auto state = start();
  const auto& history = state->history->value;
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[0].id, "h1");
  EXPECT_TRUE(history[1].id.starts_with("h"));
  EXPECT_NE(history[1].id, history[2].id);
  EXPECT_EQ(read_history_file(dir() / "history.json"), history);

  std::string complete = R"([{"id": "h1", "text": "a", "ts": 2}])";
  write_file(dir() / "history.json", complete);
  auto again = start();
  EXPECT_EQ(again->history->value.size(), 1u);
  EXPECT_EQ(read_text(dir() / "history.json"), complete);
}

// A crash between a dictation's paste and the disk's sync leaves the newest history staged.
TEST_F(Startup, AStagedHistoryIsCommittedAndOneCutShortIsDropped) {
  const std::string older = R"([{"id": "h1", "text": "a", "ts": 1}])";
  const std::string newer = R"([{"id": "h2", "text": "b", "ts": 2}, {"id": "h1", "text": "a", "ts": 1}])";
  write_file(dir() / "config.json", config_with_device_id("abc"));
  write_file(dir() / "history.json", older);
  write_file(dir() / "history.json.pending", newer);
  auto state = start();
  EXPECT_EQ(state->history->value, history_from_text(newer).value());
  EXPECT_EQ(read_text(dir() / "history.json"), newer);
  EXPECT_EQ(files(), (std::vector<std::string>{"config.json", "history.json"}));

  write_file(dir() / "history.json.pending", R"([{"id": "h3", "te)");
  auto again = start();
  EXPECT_EQ(again->history->value, history_from_text(newer).value());
  EXPECT_EQ(files(), (std::vector<std::string>{"config.json", "history.json"}));
}

TEST_F(Startup, TemporaryFilesLeftByAnInterruptedWriteAreRemoved) {
  write_file(dir() / "config.json", config_with_device_id("abc"));
  write_file(dir() / "config.json.tmp", R"({"hotkey": "F)");
  write_file(dir() / "history.json.tmp", "[");
  write_file(dir() / "failed" / "1700000000.wav.tmp", "RIFF");
  write_file(dir() / "failed" / "1700000000.wav", "RIFF");
  std::filesystem::create_directories(dir() / "folder.tmp");
  auto state = start();
  EXPECT_EQ(files(), (std::vector<std::string>{"config.json", "failed", "folder.tmp"}));
  EXPECT_EQ(list_failed_recordings(), (std::vector<std::filesystem::path>{dir() / "failed" / "1700000000.wav"}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir() / "failed"), std::filesystem::directory_iterator()), 1);
}

}  // namespace
}  // namespace dunra
