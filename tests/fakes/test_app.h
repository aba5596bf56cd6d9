#pragma once
// An App for tests: a temporary HOME holding the data directory, the in-process fakes of every
// service the core commands use (the process-wide credential store included), and a DunraState over that directory (default settings, empty
// lists, nothing written yet). The audio command channel's receiver stays here for inspection.
// Build one per test; it sets HOME for its lifetime.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "account/sync_push.h"
#include "core/app.h"
#include "core/commands.h"
#include "core/dispatch.h"
#include "core/data_dir.h"
#include "core/settings_file.h"
#include "fakes/call_journal.h"
#include "fakes/fake_capture_calls.h"
#include "fakes/fake_clipboard.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_credential_store.h"
#include "fakes/fake_desktop.h"
#include "fakes/fake_key_injector.h"
#include "fakes/fake_shell.h"
#include "fakes/inline_runtime.h"
#include "test_env.h"

namespace dunra {

inline std::shared_ptr<DunraState> make_test_state(Config config, Sender<AudioCommand> audio_tx) {
  auto state = std::make_shared<DunraState>();
  state->audio_tx = std::move(audio_tx);
  state->capture_format = make_shared_guarded(CaptureFormat{});
  state->recording = std::make_shared<std::atomic<bool>>(false);
  state->config = make_shared_guarded(std::move(config));
  state->config_path = data_file_path("config.json");
  state->dictionary = make_shared_guarded<std::vector<DictEntry>>();
  state->dictionary_path = data_file_path("dictionary.json");
  state->snippets = make_shared_guarded<std::vector<Snippet>>();
  state->snippets_path = data_file_path("snippets.json");
  state->history = make_shared_guarded<std::vector<HistEntry>>();
  state->history_path = data_file_path("history.json");
  state->last_text = make_shared_guarded(std::string());
  return state;
}

class TestApp {
 public:
  explicit TestApp(Config config = default_config()) {
    auto [tx, rx] = make_channel<AudioCommand>();
    audio_rx = std::move(rx);
    app.shell = &shell;
    app.runtime = &runtime;
    app.clock = &clock;
    app.clipboard = &clipboard;
    app.injector = &injector;
    app.desktop = &desktop;
    app.capture = &capture;
    app.sync = {.dictionary = sync_dictionary, .snippets = sync_snippets};
    app.state = make_test_state(std::move(config), std::move(tx));
    set_credential_store(&credentials);
  }
  ~TestApp() {
    runtime.drain();
    set_credential_store(nullptr);
  }
  TestApp(const TestApp&) = delete;
  TestApp& operator=(const TestApp&) = delete;

  DunraState& state() { return *app.state; }
  std::filesystem::path data_dir() const { return app_data_dir(); }

  /// Calls `name` as the shell does, through dispatch_command, and waits for the answer of an
  /// async command too. An unknown name answers the shell's rejection text.
  CommandReply invoke(const CommandTable& table, const std::string& name,
                      nlohmann::json args = nlohmann::json::object()) {
    std::mutex mutex;
    std::optional<CommandReply> reply;
    bool known = dispatch_command(app, table, name, std::move(args), [&](CommandReply r) {
      std::lock_guard lock(mutex);
      reply = std::move(r);
    });
    if (!known) return fail(command_not_found_text(name));
    runtime.drain();
    std::lock_guard lock(mutex);
    return std::move(*reply);
  }

  /// The audio commands sent so far, taken off the channel.
  std::vector<AudioCommand> audio_commands() {
    std::vector<AudioCommand> out;
    for (;;) {
      auto [status, command] = audio_rx.try_recv();
      if (status != RecvStatus::Value) return out;
      out.push_back(std::move(*command));
    }
  }

  TempDir home;
  ScopedHome home_env{home.path().string()};
  FakeCredentialStore credentials;
  CallJournal journal;
  FakeShell shell;
  FakeClock clock;
  InlineRuntime runtime;
  FakeClipboard clipboard;
  FakeKeyInjector injector;
  FakeCaptureCalls capture{journal};
  FakeDesktop desktop{journal};
  Receiver<AudioCommand> audio_rx;
  App app;
};

}  // namespace dunra
