#pragma once
// What the end-to-end dictation tests share: the real program started in a private home with
// the session's keyring holding a sign-in token, a focused text entry of the test process that
// receives the paste, and F8 held while speech plays into the virtual microphone.
#include <fcntl.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "core/settings_file.h"
#include "desktop/program_under_test.h"
#include "desktop/stored_token.h"
#include "test_env.h"

namespace dunra::desktop_test {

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

inline bool history_holds(const std::filesystem::path& path, const std::string& text) {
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

/// A private home whose data directory holds `config`, the sign-in token in the keyring, and
/// the real program started there (its output kept in the home).
class DictatingProgram {
 public:
  explicit DictatingProgram(Config config) {
    chmod(runtime_.path().c_str(), 0700);
    std::filesystem::create_directories(data_dir());
    config.onboarded = true;
    config.hotkey = "F8";
    std::ofstream(data_dir() / "config.json") << config_to_value(config).dump(2);
  }

  std::filesystem::path home() const { return home_.path(); }
  std::filesystem::path data_dir() const { return home_data_dir(home_.path()); }
  bool token_stored() const { return token_.stored; }

  /// Starts the program with `env` added to the private home's; waits until its hotkey listens.
  bool start(const std::map<std::string, std::string>& env = {}) {
    auto all = program_env(home(), runtime_.path());
    all.insert(env.begin(), env.end());
    int output_fd = open(output().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (output_fd < 0) return false;
    child_.emplace(std::vector<std::string>{DUNRA_BINARY}, all, output_fd, true);
    close(output_fd);
    // A press is heard once the listener runs and the set-up is done; before that it is dropped.
    return spin_until(
        [&] {
          std::string text = read_text(log());
          return text.find("hotkey aktivní") != std::string::npos && text.find("setup_app hotovo") != std::string::npos;
        },
        30s);
  }

  /// The log, the program's output and its shown windows, for a failure message.
  std::string logs() const {
    std::string shown;
    if (child_) {
      for (const XWindow& w : windows_of(child_->pid())) {
        if (w.mapped) shown += " '" + w.title + "'";
      }
    }
    return read_text(log()) + "--- output:\n" + read_text(output()) + "--- shown:" + shown + "\n";
  }

 private:
  std::filesystem::path log() const { return data_dir() / "dunra-log.txt"; }
  std::filesystem::path output() const { return home() / "dunra-output.txt"; }

  TempDir home_;
  TempDir runtime_;
  StoredToken token_;
  std::optional<Child> child_;
};

/// Speech of `words` made by espeak-ng as a WAV file at `path`.
inline bool make_speech(const std::filesystem::path& path, const std::string& words) {
  return run({"espeak-ng", "-v", "cs", "-w", path.string(), words}, 20s) == 0;
}

/// Holds F8 while `speech` plays into the virtual microphone `sink`. The key is let go whatever
/// happened while it was held, so that no later test finds it down. True when all three worked.
inline bool dictate_with_f8(const char* sink, const std::filesystem::path& speech) {
  auto pressed = run({"xdotool", "keydown", "F8"}, 5s);
  auto played = run({"paplay", std::string("--device=") + sink, speech.string()}, 20s);
  auto released = run({"xdotool", "keyup", "F8"}, 5s);
  return pressed == 0 && played == 0 && released == 0;
}

}  // namespace dunra::desktop_test
