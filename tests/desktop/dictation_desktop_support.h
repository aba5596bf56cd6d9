#pragma once
// What the end-to-end dictation tests share: the real program started in a private home with
// the session's keyring holding a sign-in token, a focused text entry of the test process that
// receives the paste, F8 held (or pressed twice) while speech plays into the virtual microphone,
// and readers of what the road leaves behind: WAV headers, saved recordings, the clipboard.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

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
  /// Puts `text` into the entry and selects the characters [`start`, `end`).
  void set_text_selecting(const std::string& text, int start, int end) {
    gtk_entry_set_text(GTK_ENTRY(entry), text.c_str());
    gtk_editable_select_region(GTK_EDITABLE(entry), start, end);
  }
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

/// A private home whose data directory holds `config` (onboarded, hotkey `hotkey`), the sign-in
/// token in the keyring, and the real program (or `binary`, as ProgramInHome takes it) started
/// there.
class DictatingProgram {
 public:
  explicit DictatingProgram(Config config, std::string binary = DUNRA_BINARY, std::string hotkey = "F8")
      : program_(prepared(std::move(config), std::move(hotkey)), std::move(binary)) {}

  std::filesystem::path home() const { return program_.home(); }
  std::filesystem::path data_dir() const { return program_.data_dir(); }
  std::filesystem::path probe_socket() const { return program_.probe_socket(); }
  pid_t pid() const { return program_.pid(); }
  bool token_stored() const { return token_.stored; }
  bool running() const { return program_.running(); }

  /// Writes `value` as the data folder's file `name` (a store read at start-up).
  void write_data_file(const std::string& name, const nlohmann::json& value) const {
    std::ofstream(data_dir() / name) << value.dump(2);
  }

  /// Starts the program with `env` added to the private home's; waits until its hotkey listens.
  bool start(const std::map<std::string, std::string>& env = {}) {
    return program_.start_and_wait_until_ready(30s, env);
  }

  /// The real program run with `args` beside this one (`--hotkey toggle`); its exit status.
  std::optional<int> command(const std::vector<std::string>& args) const { return program_.command(args); }

  /// The log, the program's output and its shown windows, for a failure message.
  std::string logs() const { return program_.logs(); }
  std::string log_text() const { return program_.log_text(); }
  std::string output_text() const { return program_.output_text(); }

 private:
  static std::string prepared(Config config, std::string hotkey) {
    config.onboarded = true;
    config.hotkey = std::move(hotkey);
    return config_to_value(config).dump(2);
  }

  StoredToken token_;
  ProgramInHome program_;
};

/// Settings whose dictations go to the upload of the service at `base_url` (no key of the
/// user's), without the cleanup.
inline Config service_upload_config(const std::string& base_url) {
  Config config = default_config();
  config.backend_url = base_url;
  config.asr = "groq";
  config.groq_key = "";
  config.cleanup = false;
  return config;
}

/// Whether the log's last dictation timing line names each of `steps` and its steps add up to
/// its total within 5 ms.
inline ::testing::AssertionResult timing_steps_add_up(const std::string& log, const std::vector<std::string>& steps) {
  const auto line_at = log.rfind("[timing] words=");
  if (line_at == std::string::npos) return ::testing::AssertionFailure() << "no timing line in\n" << log;
  const std::string line = log.substr(line_at, log.find('\n', line_at) - line_at);
  const auto steps_at = line.find(" steps="), total_at = line.find(" total_ms=");
  if (steps_at == std::string::npos || total_at == std::string::npos) {
    return ::testing::AssertionFailure() << "no steps or total in: " << line;
  }
  std::map<std::string, long long> named;
  long long sum = 0;
  std::istringstream list(line.substr(steps_at + 7, total_at - steps_at - 7));
  for (std::string step; std::getline(list, step, ',');) {
    const auto colon = step.find(':');
    if (colon == std::string::npos) return ::testing::AssertionFailure() << "a step without its time: " << line;
    named[step.substr(0, colon)] = std::stoll(step.substr(colon + 1));
    sum += named[step.substr(0, colon)];
  }
  for (const auto& step : steps) {
    if (!named.contains(step)) return ::testing::AssertionFailure() << "no step " << step << " in: " << line;
  }
  const long long total = std::stoll(line.substr(total_at + 10));
  if (sum < total - 5 || sum > total + 5) {
    return ::testing::AssertionFailure() << "the steps add up to " << sum << " ms of " << total << ": " << line;
  }
  return ::testing::AssertionSuccess() << line;
}

/// Speech of `words` made by espeak-ng as a WAV file at `path`.
inline bool make_speech(const std::filesystem::path& path, const std::string& words) {
  return run({"espeak-ng", "-v", "cs", "-w", path.string(), words}, 20s) == 0;
}

/// Whether the sound server has a recording stream of the program open. Only the program's own
/// stream counts: pages shown by this or another test may hold the microphone too.
inline bool program_records() {
  const char* ours = "pactl list source-outputs | grep -Eq 'application.process.binary = \"dunra(_probe)?\"'";
  return run({"sh", "-c", ours}, 5s) == 0;
}

/// Waits until the program's capture runs: speech played before that would be lost.
inline bool capture_running(std::chrono::milliseconds timeout) { return spin_until(program_records, timeout); }

enum class HotkeyMode { Hold, Toggle };

/// Puts the hotkey down (true) or lets it go (false), as a keyboard of the session does; whether
/// that worked.
using HotkeyAction = std::function<bool(bool down)>;

/// One dictation with the hotkey `key` while `speech` plays into the virtual microphone `sink`,
/// once the capture runs: held through the speech (Hold), or pressed before and after it (Toggle).
/// `while_held` (when given) runs as the speech starts to play; the dictation ends when both have
/// ended. In hold mode the key is let go whatever happened while it was held, so that no later
/// test finds it down. True when every step worked; false too when no capture began within 10 s.
inline bool dictate_with(const HotkeyAction& key, const char* sink, const std::filesystem::path& speech,
                         HotkeyMode mode = HotkeyMode::Hold, const std::function<void()>& while_held = {}) {
  auto press = [&] { return mode == HotkeyMode::Hold ? key(true) : key(true) && key(false); };
  auto release = [&] { return mode == HotkeyMode::Hold ? key(false) : key(true) && key(false); };
  bool started = press() && capture_running(10s);
  bool played = false;
  if (started) {
    Child playing({"paplay", std::string("--device=") + sink, speech.string()}, {});
    if (while_held) while_held();
    played = playing.wait_exit(20s) == 0;
  }
  bool stopped = release();
  return started && played && stopped;
}

/// The same with the X key `key` (an xdotool key name) of the X test desktop.
inline bool dictate_with_key(const std::string& key, const char* sink, const std::filesystem::path& speech,
                             HotkeyMode mode = HotkeyMode::Hold, const std::function<void()>& while_held = {}) {
  auto xdotool_key = [&](bool down) { return run({"xdotool", down ? "keydown" : "keyup", key}, 5s) == 0; };
  return dictate_with(xdotool_key, sink, speech, mode, while_held);
}

/// The same with the prepared hotkey, F8.
inline bool dictate_with_f8(const char* sink, const std::filesystem::path& speech,
                            HotkeyMode mode = HotkeyMode::Hold, const std::function<void()>& while_held = {}) {
  return dictate_with_key("F8", sink, speech, mode, while_held);
}

/// The format and length of a RIFF WAV file's PCM data.
struct WavShape {
  unsigned channels = 0;
  unsigned rate = 0;
  unsigned bits = 0;
  std::size_t data_bytes = 0;
  double seconds() const { return rate && channels && bits ? double(data_bytes) / (rate * channels * bits / 8) : 0; }
};

/// The shape of `bytes`, or nullopt when they hold no "fmt " and "data" chunk. A data chunk
/// whose size runs past the end (a writer that could not seek back) counts what is there.
inline std::optional<WavShape> wav_shape(std::string_view bytes) {
  auto number = [&](std::size_t at, std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i) value |= std::uint32_t(std::uint8_t(bytes[at + i])) << (8 * i);
    return value;
  };
  if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") return std::nullopt;
  WavShape shape;
  bool format = false;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    std::string_view id = bytes.substr(at, 4);
    std::size_t size = number(at + 4, 4);
    std::size_t body = at + 8;
    if (id == "fmt " && body + 16 <= bytes.size()) {
      shape.channels = number(body + 2, 2);
      shape.rate = number(body + 4, 4);
      shape.bits = number(body + 14, 2);
      format = true;
    } else if (id == "data") {
      shape.data_bytes = std::min(size, bytes.size() - body);
      return format ? std::optional(shape) : std::nullopt;
    }
    at = body + size + (size & 1);
  }
  return std::nullopt;
}

/// The files in `dir`, sorted; none when it does not exist.
inline std::vector<std::filesystem::path> files_in(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  std::error_code none;
  for (const auto& entry : std::filesystem::directory_iterator(dir, none)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

/// The text on the desktop's clipboard, asked for without blocking; nullopt when there is none
/// or its owner does not answer within `timeout`.
inline std::optional<std::string> clipboard_text(std::chrono::milliseconds timeout = 5s) {
  struct Answer {
    bool done = false;
    std::optional<std::string> text;
  };
  // Shared with the callback, which may still come after a time-out.
  auto* answer = new std::shared_ptr<Answer>(std::make_shared<Answer>());
  std::shared_ptr<Answer> mine = *answer;
  gtk_clipboard_request_text(
      gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
      [](GtkClipboard*, const gchar* text, gpointer data) {
        auto* held = static_cast<std::shared_ptr<Answer>*>(data);
        if (text) (*held)->text = text;
        (*held)->done = true;
        delete held;
      },
      answer);
  if (!spin_until([&] { return mine->done; }, timeout)) return std::nullopt;
  return mine->text;
}

}  // namespace dunra::desktop_test
