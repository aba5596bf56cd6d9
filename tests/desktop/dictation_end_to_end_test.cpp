// The whole road of one dictation through the real program: F8 held while speech plays into the
// virtual microphone, the recording uploaded to a loopback service, the cleaned text pasted into
// the focused window and kept in the history.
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
#include "desktop/stored_token.h"
#include "fakes/fake_http_server.h"
#include "test_env.h"

namespace dunra::desktop_test {
namespace {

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

TEST(DictationEndToEnd, HeldHotkeySpeechIsTranscribedCleanedPastedAndKept) {
  ASSERT_TRUE(display_ready(10s));
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  const char* sink = std::getenv("DUNRA_TEST_MIC_SINK");
  ASSERT_TRUE(sink) << "runs inside scripts/test-desktop";

  FakeHttpServer service;
  service.on("/api/dunra/transcribe", FakeHttpReply::json(200, nlohmann::json{{"text", kSpoken}}.dump()));
  service.on("/api/dunra/cleanup", FakeHttpReply::json(200, nlohmann::json{{"text", kCleaned}}.dump()));

  TempDir home;
  TempDir runtime;
  chmod(runtime.path().c_str(), 0700);
  std::filesystem::path data_dir = home.path() / "Library" / "Application Support" / "Dunra";
  std::filesystem::create_directories(data_dir);
  Config config = default_config();
  config.onboarded = true;
  config.backend_url = service.base_url();
  config.asr = "groq";
  config.groq_key = "";
  config.cleanup = true;
  config.hotkey = "F8";
  std::filesystem::path log = data_dir / "dunra-log.txt";
  std::ofstream(data_dir / "config.json") << config_to_value(config).dump(2);

  StoredToken token;
  ASSERT_TRUE(token.stored);

  std::filesystem::path speech = home.path() / "speech.wav";
  ASSERT_EQ(run({"espeak-ng", "-v", "cs", "-w", speech.string(), kSpoken}, 20s), 0);

  FocusedEntry target;
  ASSERT_TRUE(target.focus(5s));

  // The session bus and sound server of the test desktop, the folders of our own home.
  std::filesystem::path output = home.path() / "dunra-output.txt";
  int output_fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(output_fd, 0);
  Child dunra({DUNRA_BINARY}, {{"HOME", home.path().string()},
                               {"XDG_CONFIG_HOME", (home.path() / ".config").string()},
                               {"XDG_CACHE_HOME", (home.path() / ".cache").string()},
                               {"XDG_DATA_HOME", (home.path() / ".local" / "share").string()},
                               {"XDG_RUNTIME_DIR", runtime.path().string()},
                               {"NO_AT_BRIDGE", "1"},
                               {"GDK_BACKEND", "x11"}},
              output_fd, true);
  close(output_fd);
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

  bool pasted = spin_until([&] { return target.text() == kCleaned; }, 30s);
  EXPECT_TRUE(pasted) << "the entry holds '" << target.text() << "'\n" << logs();

  auto requests = service.requests();
  std::vector<FakeHttpRequest> transcribed, cleaned;
  for (const auto& r : requests) {
    if (r.path == "/api/dunra/transcribe") transcribed.push_back(r);
    if (r.path == "/api/dunra/cleanup") cleaned.push_back(r);
  }
  ASSERT_EQ(transcribed.size(), 1u) << logs();
  EXPECT_EQ(transcribed[0].body.substr(0, 4), "RIFF");
  EXPECT_GT(transcribed[0].body.size(), 44u + 16000u);
  EXPECT_EQ(transcribed[0].header("authorization"), std::string("Bearer ") + kToken);
  EXPECT_EQ(cleaned.size(), 1u);

  EXPECT_TRUE(spin_until([&] { return history_holds(data_dir / "history.json", kCleaned); }, 10s))
      << read_text(data_dir / "history.json");
}

}  // namespace
}  // namespace dunra::desktop_test
