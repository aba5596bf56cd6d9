// The shell half of start-up: the single-instance guard, the context built on its own thread, the
// shell, and its event loop.
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fmt/format.h>

#include <thread>

#include "account/sync_push.h"
#include "app/run.h"
#include "app/setup.h"
#include "app/startup.h"
#include "app/update_calls.h"
#include "capture/audio_worker.h"
#include "capture/capture_calls_impl.h"
#include "capture/key_listener.h"
#include "capture/recorder.h"
#include "context/app_context.h"
#include "context/page_rights.h"
#include "context/updater/updater.h"
#include "core/app.h"
#include "core/dispatch.h"
#include "core/log.h"
#include "core/process_cells.h"
#include "core/settings_file.h"
#include "pipeline/cleanup.h"
#include "pipeline/dictation_task.h"
#include "pipeline/ephemeral_key.h"
#include "pipeline/offline_engine.h"
#include "pipeline/service_calls.h"
#include "pipeline/soniox_stream.h"
#include "pipeline/upload_recognition.h"
#include "platform/platform.h"
#include "support/clock.h"
#include "support/exit_cleanup.h"
#include "support/extra_ca.h"
#include "support/runtime_pool.h"

namespace dunra {
namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;

struct ContextJob {
  const AssetTable* assets;
  ApplicationContext context;
};

void* app_context_thread(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  try {
    job->context = build_app_context(*job->assets);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Dunra: building the application context failed: %s\n", e.what());
    std::_Exit(101);
  }
  return nullptr;
}

// The context is large generated data: it is built on a thread with an 8 MiB stack.
ApplicationContext build_context_on_big_stack(const AssetTable& assets) {
  ContextJob job{&assets, {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread;
  int err = pthread_create(&thread, &attr, app_context_thread, &job);
  pthread_attr_destroy(&attr);
  if (err != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(err));
    std::exit(1);
  }
  pthread_join(thread, nullptr);
  return std::move(job.context);
}

// Steps 10 to 13: the permission requests, the hotkey channel and the two capture threads.
void start_capture_threads(App& app, KeyboardSource& keyboard) {
  if (!keyboard.request_listening()) {
    append_log("mac: Accessibility zatím nepovolené — hotkey naskočí automaticky po povolení");
  }
  request_input_monitoring_once(keyboard);
  auto [hotkey_tx, hotkey_rx] = make_channel<bool>();
  hotkey_tx_cell().set(std::move(hotkey_tx));
  std::thread(recorder_loop, std::move(hotkey_rx), std::cref(app_handle_cell()), DictationEntry(start_dictation))
      .detach();
  std::thread([&keyboard, clock = app.clock] { event_tap_thread(std::stop_token(), keyboard, *clock); }).detach();
}

// The engines every dictation shares.
void set_up_dictation(App& app) {
  remove_offline_leftovers();
  static UploadRecognition upload;
  static SonioxLive live(soniox_link());
  static LocalWhisperEngine offline;
  static LanguageModelCleanup cleanup(app);
  static ServiceCommand command;
  static ServiceEphemeralKeys keys;
  static EphemeralKeyCache key_cache;
  set_dictation_tools({.upload = &upload, .live = &live, .offline = &offline, .keys = &keys, .key_cache = &key_cache,
                       .cleanup = &cleanup,
                       .command = &command});
}

// Once the worker threads run, the process ends here: nothing needs saving but a history write
// still running behind a paste (every other write is made whole when it happens), and nothing
// must outlive it but what the exit cleanups end (an engine still running, its recording).
// Destroying the shell, the platform or the runtime under the tasks,
// the recorder, the listener and the audio worker that still use them would crash the exit or
// wait out their time-outs.
[[noreturn]] void end_process(App& app, int code) {
  run_exit_cleanups();
  app.state->history_writes->flush();
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace

int run(std::unique_ptr<Platform> platform) {
  // The handle lives as long as the process: worker threads keep it.
  static App app;
  app.desktop = &platform->desktop();

  // Before anything touches a file: a later launch only hands over to the running one.
  auto role = app.desktop->claim_single_instance([] { on_second_instance(app); });
  if (role && *role == InstanceRole::Handed) return 0;
  if (!role) append_log("desktop: " + role.error());

  // Tests, and a user's own services, bring a CA of their own.
  if (const char* ca = std::getenv("DUNRA_CA_FILE"); ca && *ca) set_extra_ca_file(ca);

  static RuntimePool runtime;
  static CaptureCallsImpl capture(app);
  app.clock = &system_clock();
  app.runtime = &runtime;
  app.audio = &platform->audio();
  app.injector = &platform->injector();
  app.frontmost = &platform->frontmost();
  app.capture = &capture;
  app.sync = {.dictionary = sync_dictionary, .snippets = sync_snippets};
  set_credential_store(&platform->credentials());

  AudioHost& audio = platform->audio();
  app.state = start_state([&audio](ReadySignal ready, Receiver<AudioCommand> commands, std::string device,
                                   Shared<CaptureFormat> format) {
    std::thread(audio_worker, std::move(ready), std::move(commands), std::move(device), std::move(format),
                std::ref(audio), std::ref(system_clock()))
        .detach();
  });
  set_up_dictation(app);
  start_capture_threads(app, platform->keyboard());

  static CommandTable commands;
  register_core_commands(commands);
  register_capture_commands(commands);
  register_pipeline_commands(commands);
  register_account_commands(commands);

  ApplicationContext context = build_context_on_big_stack(embedded_assets());
  const AssetTable* assets = context.assets;
  // Taken before any update can move the file it names.
  auto program = app.desktop->program_file();
  if (!program) append_log("desktop: " + program.error());
  static Updater updater(context.updater, context.version, program.value_or(std::filesystem::path()));
  ShellConfig config{
      .windows = context.windows,
      .serve = [assets](std::string_view path) { return serve_asset(*assets, path); },
      .dispatcher =
          [](std::string name, nlohmann::json args, std::function<void(CommandReply)> respond) {
            return dispatch_command(app, commands, std::move(name), std::move(args), std::move(respond));
          },
      .page_operations = page_operations(),
      .on_window_event = [](std::string_view label, WindowEvent event) { hide_on_close(app, label, event); },
      .version = context.version,
      .updates = make_update_calls(app, updater),
      .log = append_log,
  };
  auto shell = platform->build_shell(std::move(config));
  if (!shell) {
    std::fprintf(stderr, "Dunra: chyba při spuštění aplikace: %s\n", shell.error().c_str());
    end_process(app, 1);
  }
  app.shell = shell->get();
  app.clipboard = &platform->clipboard();

  auto code = app.shell->run([] { return setup_app(app); });
  if (!code) {
    std::fprintf(stderr, "Dunra: chyba při spuštění aplikace: %s\n", code.error().c_str());
    end_process(app, 1);
  }
  end_process(app, *code);
}

}  // namespace dunra
