// The shell half of start-up: the single-instance guard, the context built on its own thread, the
// shell, and its event loop.
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fmt/format.h>

#include "context/app_context.h"
#include "core/app.h"
#include "core/log.h"
#include "core/run.h"
#include "core/settings_file.h"
#include "core/setup.h"
#include "platform/platform.h"
#include "support/clock.h"

namespace dunra {
namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;

// Until the core's start-up provides start_state(...), the settings are the defaults and the
// lists empty.
std::shared_ptr<DunraState> minimal_state() {
  auto state = std::make_shared<DunraState>();
  state->capture_format = make_shared_guarded<CaptureFormat>();
  state->recording = std::make_shared<std::atomic<bool>>(false);
  state->config = make_shared_guarded<Config>(default_config());
  state->dictionary = make_shared_guarded<std::vector<DictEntry>>();
  state->snippets = make_shared_guarded<std::vector<Snippet>>();
  state->history = make_shared_guarded<std::vector<HistEntry>>();
  state->last_text = make_shared_guarded<std::string>();
  return state;
}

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

}  // namespace

int run(std::unique_ptr<Platform> platform) {
  // The handle lives as long as the process: worker threads keep it.
  static App app;
  app.desktop = &platform->desktop();

  // Before anything touches a file: a later launch only hands over to the running one.
  auto role = app.desktop->claim_single_instance([] { on_second_instance(app); });
  if (role && *role == InstanceRole::Handed) return 0;
  if (!role) append_log("desktop: " + role.error());

  // TODO(startup): app.state = start_state(...) with steps 1 to 9 of start-up.
  app.state = minimal_state();
  app.clock = &system_clock();
  // TODO(capture): request_accessibility(); create HOTKEY_TX; start recorder_loop and
  // event_tap_thread. Input-monitoring access has no counterpart on X11.

  ApplicationContext context = build_context_on_big_stack(embedded_assets());
  const AssetTable* assets = context.assets;
  ShellConfig config{
      .windows = context.windows,
      .serve = [assets](std::string_view path) { return serve_asset(*assets, path); },
      // TODO(core): dispatch_command(app, ...) once it exists; until then every name is unknown.
      .dispatcher = [](std::string, nlohmann::json, std::function<void(CommandReply)>) { return false; },
      .on_window_event = [](std::string_view label, WindowEvent event) { hide_on_close(app, label, event); },
      .version = context.version,
  };
  auto shell = platform->build_shell(std::move(config));
  if (!shell) {
    std::fprintf(stderr, "Dunra: chyba při spuštění aplikace: %s\n", shell.error().c_str());
    return 1;
  }
  app.shell = shell->get();

  auto code = app.shell->run([] { return setup_app(app); });
  if (!code) {
    std::fprintf(stderr, "Dunra: chyba při spuštění aplikace: %s\n", code.error().c_str());
    return 1;
  }
  return *code;
}

}  // namespace dunra
