#pragma once
// What the end-to-end dictation tests share: the real program started in a private home with
// the session's keyring holding a sign-in token, a focused text entry of the test process that
// receives the paste, and the hotkey held while speech plays into the virtual microphone.
#include <fcntl.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "core/settings_file.h"
#include "desktop/program_in_home.h"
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

/// A private home whose data directory holds `config` (onboarded, hotkey F8), the sign-in token
/// in the keyring, and the real program (or `binary`, as ProgramInHome takes it) started there.
class DictatingProgram {
 public:
  explicit DictatingProgram(Config config, std::string binary = DUNRA_BINARY)
      : program_(prepared(std::move(config)), std::move(binary)) {}

  std::filesystem::path home() const { return program_.home(); }
  std::filesystem::path data_dir() const { return program_.data_dir(); }
  std::filesystem::path probe_socket() const { return program_.probe_socket(); }
  bool token_stored() const { return token_.stored; }
  pid_t pid() const { return program_.pid(); }

  /// Starts the program with `env` added to the private home's; waits until its hotkey listens.
  bool start(const std::map<std::string, std::string>& env = {}) {
    return program_.start_and_wait_until_ready(30s, env);
  }

  /// The log, the program's output and its shown windows, for a failure message.
  std::string logs() const { return program_.logs(); }

 private:
  static std::string prepared(Config config) {
    config.onboarded = true;
    config.hotkey = "F8";
    return config_to_value(config).dump(2);
  }

  StoredToken token_;
  ProgramInHome program_;
};

/// Speech of `words` made by espeak-ng as a WAV file at `path`.
inline bool make_speech(const std::filesystem::path& path, const std::string& words) {
  return run({"espeak-ng", "-v", "cs", "-w", path.string(), words}, 20s) == 0;
}

/// Holds `key` while `speech` plays into the virtual microphone `sink`. The key is let go
/// whatever happened while it was held, so that no later test finds it down. True when all
/// three worked.
inline bool dictate_holding(const std::string& key, const char* sink, const std::filesystem::path& speech) {
  auto pressed = run({"xdotool", "keydown", key}, 5s);
  auto played = run({"paplay", std::string("--device=") + sink, speech.string()}, 20s);
  auto released = run({"xdotool", "keyup", key}, 5s);
  return pressed == 0 && played == 0 && released == 0;
}

/// Dictates with the prepared hotkey, F8.
inline bool dictate_with_f8(const char* sink, const std::filesystem::path& speech) {
  return dictate_holding("F8", sink, speech);
}

}  // namespace dunra::desktop_test
