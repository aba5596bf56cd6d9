#include "pipeline/test_record.h"

#include <chrono>
#include <future>
#include <memory>
#include <optional>

#include "capture/overlay.h"
#include "capture/recording_serial.h"
#include "core/app.h"
#include "pipeline/blocking.h"
#include "pipeline/collect_and_transcribe.h"
#include "pipeline/dictation_events.h"
#include "pipeline/dictation_task.h"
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

/// Sends Stop once the test's time is over, whatever the recording flag says by then. The
/// future is ready when it has been sent.
std::future<void> delay_test_record_stop(App& app) {
  auto sent = std::make_shared<std::promise<void>>();
  auto done = sent->get_future();
  app.runtime->spawn([audio_tx = app.state->audio_tx, clock = app.clock, sent]() mutable {
    clock->sleep_for(kTestLength);
    audio_tx.send(AudioStop{});
    audio_tx.reset();
    sent->set_value();
  });
  return done;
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
    clear_recording(app);
    return fail("Nepodařilo se spustit mikrofon.");
  }
  auto started = run_blocking<std::optional<CaptureFormat>>(
      *app.runtime, [&] { return wait_capture_started(app, report_rx); });
  report_rx = {};  // a late report finds no receiver
  if (!started || !*started) {
    clear_recording(app);
    return fail("Mikrofon se nepodařilo otevřít — zkontroluj připojení/oprávnění.");
  }
  const CaptureFormat format = **started;  // the stream the worker actually opened

  show_and_place_overlay(app);
  emit_state(app, "recording");
  std::future<void> stop_sent = delay_test_record_stop(app);

  const auto dictionary = copy_of(*state.dictionary);
  // A failed recognition counts as nothing heard.
  std::optional<Recording> recording;
  std::string text = collect_and_transcribe(app, samples_rx, format, config, dictionary, upload, recording).value_or("");
  stop_sent.wait();

  if (config.cleanup && !unicode::is_blank(text)) {
    emit_state(app, "cleanup");
    text = cleanup.cleanup_text(config, dictionary, text);
  }
  text = apply_dictionary(dictionary, text);
  text = expand_snippets(copy_of(*state.snippets), text);

  hide_overlay(app);
  clear_recording(app);
  if (unicode::is_blank(text)) {
    return fail(
        "Nic jsem nezachytil. Zkontroluj mikrofon: Nastavení zvuku → Vstup → vyber mikrofon a zapni ho. "
        "A mluv během 4 s.");
  }
  return text;
}

}  // namespace dunra
