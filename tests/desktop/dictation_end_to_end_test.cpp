// The whole road of one dictation through the real program: F8 held while speech plays into the
// virtual microphone, the recording uploaded to a loopback service (or streamed to a loopback live
// service), the text pasted into the focused window and kept in the history.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/settings_file.h"
#include "desktop/program_under_test.h"
#include "fakes/fake_http_server.h"
#include "fakes/fake_live_server.h"
#include "fakes/test_certificates.h"
#include "test_env.h"

namespace dunra::desktop_test {
namespace {

constexpr const char* kToken = "e2e-token-7f3a";
constexpr const char* kSpoken = "ahoj jak se dnes máš";
constexpr const char* kCleaned = "Ahoj, jak se dnes máš?";

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

/// Runs a helper program to its end (at most `timeout`), spinning the main context meanwhile.
std::optional<int> run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
  Child child(argv, {});
  return child.wait_exit(timeout);
}

// The sign-in token in the session keyring, under the attributes the program reads; removed again
// at the end so that nothing outlives the test.
struct StoredToken {
  StoredToken() {
    std::string command = std::string("printf %s '") + kToken +
                          "' | secret-tool store --label=x xdg:schema app.dunra.Credentials service Dunra account "
                          "auth_token";
    stored = std::system(command.c_str()) == 0;
  }
  ~StoredToken() { run({"secret-tool", "clear", "service", "Dunra", "account", "auth_token"}, 10s); }
  bool stored = false;
};

// A window of the test process with one text entry, holding the input focus.
struct FocusedEntry {
  GtkWidget* window = nullptr;
  GtkWidget* entry = nullptr;
  FocusedEntry() {
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "e2e target");
    entry = gtk_entry_new();
    gtk_container_add(GTK_CONTAINER(window), entry);
    gtk_widget_show_all(window);
    gtk_window_present(GTK_WINDOW(window));
  }
  ~FocusedEntry() { gtk_widget_destroy(window); }
  bool focus(std::chrono::milliseconds timeout) {
    return spin_until(
        [&] {
          gdk_window_focus(gtk_widget_get_window(window), GDK_CURRENT_TIME);
          return gtk_window_is_active(GTK_WINDOW(window)) && gtk_widget_has_focus(entry);
        },
        timeout);
  }
  std::string text() const { return gtk_entry_get_text(GTK_ENTRY(entry)); }
};

bool history_holds(const std::filesystem::path& path, const std::string& text) {
  auto value = nlohmann::json::parse(read_text(path), nullptr, false);
  if (value.is_discarded()) return false;
  bool found = false;
  std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& node) {
    if (node.is_object() && node.contains("text") && node["text"] == text) found = true;
    if (node.is_structured()) {
      for (const auto& child : node) walk(child);
    }
  };
  walk(value);
  return found;
}

// One dictation through the real program: `config` (with the test's service) in a fresh home, the
// sign-in token in the keyring, F8 held while `spoken` plays into the virtual microphone.
class ProgramDictation {
 public:
  ProgramDictation() {
    chmod(runtime_.path().c_str(), 0700);
    std::filesystem::create_directories(data_dir());
  }

  std::filesystem::path data_dir() const { return home_.path() / "Library" / "Application Support" / "Dunra"; }

  /// Runs the dictation; the text the focused entry holds once it equals `expected` (or when
  /// that does not come within 30 s), with the program's log and output on failure.
  void dictate(Config config, const std::map<std::string, std::string>& env, const std::string& spoken,
               const std::string& expected) {
    ASSERT_TRUE(display_ready(10s));
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    const char* sink = std::getenv("DUNRA_TEST_MIC_SINK");
    ASSERT_TRUE(sink) << "runs inside scripts/test-desktop";
    config.onboarded = true;
    config.hotkey = "F8";
    std::ofstream(data_dir() / "config.json") << config_to_value(config).dump(2);
    ASSERT_TRUE(token_.stored);

    std::filesystem::path speech = home_.path() / "speech.wav";
    ASSERT_EQ(run({"espeak-ng", "-v", "cs", "-w", speech.string(), spoken}, 20s), 0);
    FocusedEntry target;
    ASSERT_TRUE(target.focus(5s));

    // The session bus and sound server of the test desktop, the folders of our own home.
    std::filesystem::path output = home_.path() / "dunra-output.txt";
    int output_fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(output_fd, 0);
    std::map<std::string, std::string> program_env{{"HOME", home_.path().string()},
                                                   {"XDG_CONFIG_HOME", (home_.path() / ".config").string()},
                                                   {"XDG_CACHE_HOME", (home_.path() / ".cache").string()},
                                                   {"XDG_DATA_HOME", (home_.path() / ".local" / "share").string()},
                                                   {"XDG_RUNTIME_DIR", runtime_.path().string()},
                                                   {"NO_AT_BRIDGE", "1"},
                                                   {"GDK_BACKEND", "x11"}};
    program_env.insert(env.begin(), env.end());
    Child dunra({DUNRA_BINARY}, program_env, output_fd, true);
    close(output_fd);
    std::filesystem::path log = data_dir() / "dunra-log.txt";
    auto logs = [&] {
      std::string shown;
      for (const XWindow& w : windows_of(dunra.pid())) {
        if (w.mapped) shown += " '" + w.title + "'";
      }
      return read_text(log) + "--- output:\n" + read_text(output) + "--- shown:" + shown + "\n";
    };
    // A press is heard once the listener runs and the set-up is done; before that it is dropped.
    ASSERT_TRUE(spin_until(
        [&] {
          std::string text = read_text(log);
          return text.find("hotkey aktivní") != std::string::npos && text.find("setup_app hotovo") != std::string::npos;
        },
        30s))
        << logs();
    // Whatever the start showed, the text goes to our window.
    ASSERT_TRUE(target.focus(5s));

    // The key is let go whatever happened while it was held, so that no later test finds it down.
    auto pressed = run({"xdotool", "keydown", "F8"}, 5s);
    auto played = run({"paplay", std::string("--device=") + sink, speech.string()}, 20s);
    auto released = run({"xdotool", "keyup", "F8"}, 5s);
    ASSERT_EQ(pressed, 0);
    ASSERT_EQ(played, 0);
    ASSERT_EQ(released, 0);

    bool pasted = spin_until([&] { return target.text() == expected; }, 30s);
    EXPECT_TRUE(pasted) << "the entry holds '" << target.text() << "'\n" << logs();
  }

 private:
  TempDir home_;
  TempDir runtime_;
  StoredToken token_;
};

/// The default settings (no keys of the user's own) with the test's service and engine.
Config settings_for(const FakeHttpServer& service, const std::string& asr, bool cleanup) {
  Config config = default_config();
  config.backend_url = service.base_url();
  config.asr = asr;
  config.cleanup = cleanup;
  return config;
}

std::vector<FakeHttpRequest> requests_to(const FakeHttpServer& service, const std::string& path) {
  std::vector<FakeHttpRequest> out;
  for (const auto& r : service.requests())
    if (r.path == path) out.push_back(r);
  return out;
}

TEST(DictationEndToEnd, HeldHotkeySpeechIsTranscribedCleanedPastedAndKept) {
  FakeHttpServer service;
  service.on("/api/dunra/transcribe", FakeHttpReply::json(200, nlohmann::json{{"text", kSpoken}}.dump()));
  service.on("/api/dunra/cleanup", FakeHttpReply::json(200, nlohmann::json{{"text", kCleaned}}.dump()));
  ProgramDictation dictation;
  dictation.dictate(settings_for(service, "groq", true), {}, kSpoken, kCleaned);

  auto transcribed = requests_to(service, "/api/dunra/transcribe");
  ASSERT_EQ(transcribed.size(), 1u);
  EXPECT_EQ(transcribed[0].body.substr(0, 4), "RIFF");
  EXPECT_GT(transcribed[0].body.size(), 44u + 16000u);
  EXPECT_EQ(transcribed[0].header("authorization"), std::string("Bearer ") + kToken);
  EXPECT_EQ(requests_to(service, "/api/dunra/cleanup").size(), 1u);

  EXPECT_TRUE(spin_until([&] { return history_holds(dictation.data_dir() / "history.json", kCleaned); }, 10s))
      << read_text(dictation.data_dir() / "history.json");
}

TEST(DictationEndToEnd, LiveStreamWithAServiceKeyIsPasted) {
  constexpr const char* kLiveText = "Živý přepis funguje";
  FakeHttpServer service;
  service.on("/api/dunra/ephemeral", FakeHttpReply::json(200, R"({"api_key":"live-key-1"})"));
  TempDir certificates_dir;
  TestCertificates certificates = make_test_certificates(certificates_dir.path());
  FakeLiveServer live(certificates);
  LiveConnectionScript script;
  script.on_end = {{nlohmann::json{{"tokens", {{{"text", kLiveText}, {"is_final", true}}}}, {"finished", true}}.dump()}};
  live.script({script});
  ProgramDictation dictation;
  dictation.dictate(settings_for(service, "soniox", false), {{"DUNRA_SONIOX_URL", live.base_url()}, {"DUNRA_CA_FILE", certificates.ca_file.string()}},
                    kSpoken, kLiveText);

  auto keys = requests_to(service, "/api/dunra/ephemeral");
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].header("authorization"), std::string("Bearer ") + kToken);
  EXPECT_TRUE(requests_to(service, "/api/dunra/transcribe").empty());
  auto connections = live.connections();
  ASSERT_EQ(connections.size(), 1u);
  EXPECT_EQ(connections[0].authorization, "Bearer live-key-1");
  EXPECT_THAT(connections[0].start_message().value_or(""), ::testing::HasSubstr(R"({"api_key":"live-key-1",)"));
  std::size_t audio_bytes = 0;
  for (const auto& frame : connections[0].audio()) audio_bytes += frame.size();
  EXPECT_GT(audio_bytes, 16000u);  // more than a quarter of a second of speech
  EXPECT_TRUE(connections[0].ended());
}

}  // namespace
}  // namespace dunra::desktop_test
