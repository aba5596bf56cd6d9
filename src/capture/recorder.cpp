#include "capture/recorder.h"

#include <chrono>

#include "capture/main_thread.h"
#include "capture/overlay.h"
#include "capture/recording_serial.h"
#include "capture/toggle_shortcut_route.h"
#include "core/app.h"
#include "core/show_window.h"
#include "platform/shell.h"
#include "support/clock.h"
#include "support/runtime.h"
#include "support/unicode.h"

namespace dunra {
namespace {

bool signed_in(const Config& config) {
  return !unicode::trim_white_space(config.auth_token).empty();
}

bool still_recording(App& app, std::uint64_t serial) {
  return app.state->recording->load() && RECORDING_SERIAL.load() == serial;
}

void stop_recording(App& app, RecordingEnd* ended) {
  DunraState& state = *app.state;
  if (!state.recording->load()) return;
  if (ended) ended->mark(app.clock->now());
  state.audio_tx.send(AudioStop{});
}

// `ended` becomes the new recording's end mark when one starts.
void start_recording(App& app, const DictationEntry& start_dictation, std::shared_ptr<RecordingEnd>& ended) {
  DunraState& state = *app.state;
  if (state.recording->exchange(true)) return;  // a recording or its processing still runs
  Config config = clone_config(state);
  if (!signed_in(config)) {
    state.recording->store(false);
    // Shown first: the main window's page loads at its first show and gets the event once loaded.
    show_window(app, "menu");
    app.shell->emit("dunra://login-required", nullptr);
    return;
  }
  std::uint64_t serial = ++RECORDING_SERIAL;
  // The capture starts first and the overlay's showing is only posted to the main thread (ahead
  // of the dictation's own work there, such as its paste): a busy main loop delays neither the
  // recording nor its key release.
  auto [samples_tx, samples_rx] = make_channel<SampleBlock>();
  auto [report_tx, report_rx] = make_channel<StartReport>(1);
  state.audio_tx.send(AudioStart{std::move(samples_tx), std::move(report_tx)});
  App* handle = &app;
  app.shell->post_main([handle, serial] {
    if (still_recording(*handle, serial)) show_and_place_overlay(*handle);
  });
  app.shell->emit("dunra://state", "recording");
  app.runtime->spawn([handle, serial] { keep_overlay_front(*handle, serial); });

  const CaptureFormat format = copy_of(*state.capture_format);
  ended = std::make_shared<RecordingEnd>();
  start_dictation(RecordingHandoff{handle, std::move(report_rx), std::move(samples_rx), format,
                                   std::move(config), serial, ended});
}

}  // namespace

void recorder_loop(Receiver<bool> hotkeys, const OnceCell<App*>& app_handle, DictationEntry start_dictation) {
  std::shared_ptr<RecordingEnd> ended;  // of the recording started last
  while (auto pressed = hotkeys.recv()) {
    auto app = app_handle.get();
    if (!app) continue;  // events before the set-up step are dropped
    DunraState& state = *(*app)->state;
    bool toggle;
    {
      std::lock_guard lock(state.config->mutex);
      toggle = state.config->value.hotkey_mode == "toggle";
    }
    // The desktop's toggle shortcut delivers its presses as press and release in turn already.
    if (toggle && toggle_shortcut_added(**app)) toggle = false;
    if (toggle) {
      if (!*pressed) continue;
      if (state.recording->load()) stop_recording(**app, ended.get());
      else start_recording(**app, start_dictation, ended);
    } else if (*pressed) {
      start_recording(**app, start_dictation, ended);
    } else {
      stop_recording(**app, ended.get());
    }
  }
}

void keep_overlay_front(App& app, std::uint64_t serial) {
  using namespace std::chrono_literals;
  while (still_recording(app, serial)) {
    std::optional<bool> visible;
    bool exists = false;
    run_on_main(*app.shell, [&] {
      exists = app.shell->has_window(kOverlay);
      if (exists) visible = app.shell->is_window_visible(kOverlay);
    });
    if (exists && visible.value_or(true)) queue_overlay_fullscreen(app);
    app.clock->sleep_for(300ms);
  }
}

}  // namespace dunra
