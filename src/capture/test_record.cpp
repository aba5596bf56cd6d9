#include "capture/test_record.h"

#include <chrono>
#include <future>

#include "capture/main_thread.h"
#include "capture/overlay.h"
#include "capture/recorder.h"
#include "capture/recording_serial.h"
#include "core/app.h"
#include "pipeline/collect_and_transcribe.h"
#include "pipeline/dictionary_replace.h"
#include "pipeline/engines.h"
#include "pipeline/snippets_expand.h"
#include "platform/shell.h"
#include "support/clock.h"
#include "support/runtime.h"
#include "support/unicode.h"

namespace dunra {
namespace {

constexpr std::chrono::seconds kTestLength{4};

void set_overlay_shown(App& app, bool shown) {
  run_on_main(*app.shell, [&] {
    if (!app.shell->has_window(kOverlay)) return;
    if (shown) app.shell->show_window_now(kOverlay);
    else app.shell->hide_window(kOverlay);
  });
}

template <class T>
T copy_of(Guarded<T>& guarded) {
  std::lock_guard lock(guarded.mutex);
  return guarded.value;
}

}  // namespace

Result<std::string> test_record(App& app, UploadEngine& upload, Cleanup& cleanup) {
  DunraState& state = *app.state;
  if (state.recording->exchange(true)) return fail("Dunra už nahrává.");
  ++RECORDING_SERIAL;
  Config config = clone_config(state);

  auto [samples_tx, samples_rx] = make_channel<SampleBlock>();
  auto [report_tx, report_rx] = make_channel<StartReport>(1);
  if (!state.audio_tx.send(AudioStart{std::move(samples_tx), std::move(report_tx)})) {
    state.recording->store(false);
    return fail("Nepodařilo se spustit mikrofon.");
  }
  auto started = recv_start_report(report_rx);
  if (started.wait != StartWait::Started) {
    state.recording->store(false);
    return fail("Mikrofon se nepodařilo otevřít — zkontroluj připojení/oprávnění.");
  }
  CaptureFormat format = started.format;  // the stream actually opened

  set_overlay_shown(app, true);
  if (app.shell->has_window(kOverlay)) place_overlay(app);
  app.shell->emit("dunra://state", "recording");

  auto stop_sent = std::make_shared<std::promise<void>>();
  auto stop_done = stop_sent->get_future();
  app.runtime->spawn([audio_tx = state.audio_tx, clock = app.clock, stop_sent]() mutable {
    clock->sleep_for(kTestLength);
    audio_tx.send(AudioStop{});
    audio_tx.reset();
    stop_sent->set_value();
  });

  auto dictionary = copy_of(*state.dictionary);
  auto recognised = collect_and_transcribe(app, samples_rx, format, config, dictionary, upload);
  std::string text = recognised.value_or(std::string());
  stop_done.wait();

  if (config.cleanup && !unicode::trim_white_space(text).empty()) {
    app.shell->emit("dunra://state", "cleanup");
    text = cleanup.cleanup_text(config, dictionary, text);
  }
  text = apply_dictionary(dictionary, text);
  text = expand_snippets(copy_of(*state.snippets), text);

  set_overlay_shown(app, false);
  state.recording->store(false);
  if (unicode::trim_white_space(text).empty()) {
    return fail(
        "Nic jsem nezachytil. Zkontroluj mikrofon: Nastavení → Zvuk → Vstup → vyber a povol mikrofon. "
        "A mluv během 4 s.");
  }
  return text;
}

}  // namespace dunra
