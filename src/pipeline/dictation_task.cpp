#include "pipeline/dictation_task.h"

#include <fmt/format.h>

#include <chrono>
#include <memory>
#include <optional>

#include "capture/recording_serial.h"
#include "core/app.h"
#include "core/log.h"
#include "core/once_cell.h"
#include "core/stores.h"
#include "pipeline/asr_error.h"
#include "pipeline/blocking.h"
#include "pipeline/collect_and_transcribe.h"
#include "pipeline/command_mode.h"
#include "pipeline/dictation_events.h"
#include "pipeline/dictionary_replace.h"
#include "pipeline/engines.h"
#include "pipeline/ephemeral_key.h"
#include "capture/paste.h"
#include "pipeline/paste_step.h"
#include "pipeline/samples.h"
#include "pipeline/silence_phrases.h"
#include "pipeline/snippets_expand.h"
#include "pipeline/translation.h"
#include "platform/shell.h"
#include "support/clock.h"
#include "support/runtime.h"
#include "support/unicode.h"

namespace dunra {

namespace {

using namespace std::chrono_literals;

constexpr auto kStartTimeout = 2500ms;
constexpr auto kStartPoll = 5ms;

OnceCell<DictationTools>& tools_cell() {
  static OnceCell<DictationTools> cell;
  return cell;
}

/// A dictation that gives up on its recording while the microphone may still be open stops the
/// capture itself: the recorder sends Stop only while the recording flag is set.
void end_capture_early(App& app, std::uint64_t serial) {
  if (RECORDING_SERIAL.load() == serial) app.state->audio_tx.send(AudioStop{});
}

long long whole_ms(Clock::Duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }

/// The end of a recording whose capture did not start: its samples are dropped unread.
void end_unstarted(RecordingHandoff handoff) {
  App& app = *handoff.app;
  handoff.samples = {};
  end_capture_early(app, handoff.serial);
  clear_recording(app);
  show_dictation_error(app, AsrErrorCode::Mic);
}

/// Whatever escapes a dictation must not leave the recording flag set, or every later press
/// would be refused, nor the overlay up. Once the serial moved on, both belong to a newer
/// recording and stay as they are.
void end_escaped(App& app, std::uint64_t serial, std::string_view what) {
  append_log(fmt::format("dictation failed: {}", what));
  if (RECORDING_SERIAL.load() != serial) return;
  end_capture_early(app, serial);
  clear_recording(app);
  hide_overlay(app);
}

bool runs_offline(const Config& config, const DictationTools& tools) { return config.asr == "local" && tools.offline; }
bool runs_live(const Config& config, const DictationTools& tools) { return config.asr == "soniox" && tools.live; }

/// The handshakes of the calls that follow the recording happen while the user speaks.
void warm_connections(App& app, const Config& config, const DictationTools& tools) {
  if (tools.upload && !runs_offline(config, tools) && !runs_live(config, tools)) {
    app.runtime->spawn([upload = tools.upload, config] { upload->warm_up(config); });
  }
  if (config.cleanup && tools.cleanup) app.runtime->spawn([cleanup = tools.cleanup, config] { cleanup->warm_up(config); });
}

class Dictation {
 public:
  Dictation(RecordingHandoff handoff, const DictationTools& tools)
      : h_(std::move(handoff)), app_(*h_.app), tools_(tools) {}

  void run() {
    const std::uint64_t serial = RECORDING_SERIAL.load();
    dictionary_ = copy_of(*app_.state->dictionary);

    Result<std::string> recognised = recognise();
    if (!recognised) {
      AsrErrorCode code = report_asr_error(recognised.error());
      clear_recording(app_);
      show_dictation_error(app_, code);
      return;
    }
    std::string text = std::move(*recognised);
    if (is_hallucination(text)) {
      append_log(fmt::format("Dunra: zahozena Whisper halucinace na tichu: {}", unicode::trim_white_space(text)));
      text.clear();
    }

    if (h_.config.command_mode && !unicode::trim_white_space(text).empty()) {
      if (auto instruction = parse_command_instruction(text)) {
        run_command_mode(app_, h_.config, *instruction, *tools_.command);
        return;
      }
    }

    const std::size_t words = unicode::split_words(text).size();
    const auto cleanup_start = app_.clock->now();
    text = clean_up(std::move(text), words);
    const long long cleanup_ms = whole_ms(app_.clock->now() - cleanup_start);

    text = apply_dictionary(dictionary_, text);
    text = expand_snippets(copy_of(*app_.state->snippets), text);

    clear_recording(app_);
    if (RECORDING_SERIAL.load() == serial) hide_overlay(app_);

    const std::string final_text(unicode::trim_white_space(text));
    if (final_text.empty()) return;
    // The history's sync is posted when the task ends, after the paste has begun.
    const HistoryCommit history_sync = add_history_entry(*app_.state, final_text);

    const auto paste_start = app_.clock->now();
    const auto pasted = paste_result(app_, final_text);
    if (!pasted) return show_paste_error(app_, serial);
    if (*pasted == PasteOutcome::Copied) return show_copied_notice(app_, serial);
    append_log(fmt::format("[timing] words={} cleanup_ms={} paste_ms={}", words, cleanup_ms,
                           whole_ms(app_.clock->now() - paste_start)));
    emit_state(app_, "done");
  }

 private:
  Result<std::string> recognise() {
    // An engine this build lacks leaves the recording to the upload.
    if (runs_offline(h_.config, tools_)) return run_offline_engine();
    if (runs_live(h_.config, tools_)) return run_live();
    return upload_recording();
  }

  Result<std::string> upload_recording() {
    return collect_and_transcribe(app_, h_.samples, h_.format, h_.config, dictionary_, *tools_.upload, recording_);
  }

  // The live session may end while the user still speaks (the service finished, the reconnects
  // ran out); the capture then ends with it, since nobody reads the samples any more.
  Result<std::string> stream_live(const Config& live, std::vector<std::int16_t>& received) {
    auto text = tools_.live->stream(app_, live, h_.format, h_.samples, received);
    end_capture_early(app_, h_.serial);
    return text;
  }

  Result<std::string> run_live() {
    Config live = h_.config;
    std::vector<std::int16_t> received;
    if (!unicode::trim_white_space(live.soniox_key).empty()) return stream_live(live, received);
    auto key = fetch_ephemeral_key(h_.config, *app_.clock, *tools_.key_cache, *tools_.keys);
    if (!key) {
      append_log(fmt::format("Soniox ephemeral selhal ({}) -> fallback Groq", key.error()));
      return upload_recording();
    }
    live.soniox_key = *key;
    auto text = stream_live(live, received);
    if (text) return text;
    const AsrErrorCode code = classify_asr_error(text.error());
    // A key the live service refused would only be refused again by the next dictation.
    if (code == AsrErrorCode::Auth) tools_.key_cache->drop(*key);
    if (is_too_short(received.size(), h_.format.sample_rate)) return text;
    append_log(fmt::format("Soniox selhal mid-stream [{}] ({}) -> fallback Groq ({} vzorků)", asr_code_text(code),
                           text.error(), received.size()));
    emit_state(app_, "cleanup");
    recording_.emplace(std::move(received), h_.format.sample_rate);
    return tools_.upload->transcribe(app_, *recording_, h_.config, dictionary_);
  }

  Result<std::string> run_offline_engine() {
    Recording recording = collect_samples(app_, h_.samples, h_.format.sample_rate);
    if (is_too_short(recording.size(), recording.rate()) || recording.speech_rms() < MIN_SPEECH_RMS) {
      return std::string();
    }
    emit_state(app_, "cleanup");
    const std::string wav = recording.take_wav();
    return tools_.offline->recognise(app_, {wav.begin(), wav.end()}, h_.config.language);
  }

  std::string clean_up(std::string text, std::size_t words) {
    if (!h_.config.cleanup || unicode::trim_white_space(text).empty()) return text;
    const TranslationTarget* target = detect_translation(text);
    if (words <= 3 && !target) return text;
    if (target) app_.shell->emit("dunra://translate", translate_payload(*target));
    emit_state(app_, "cleanup");
    return tools_.cleanup->cleanup_text(h_.config, dictionary_, text);
  }

  RecordingHandoff h_;
  App& app_;
  const DictationTools& tools_;
  std::vector<DictEntry> dictionary_;
  // The uploaded recording, freed with the dictation once the text is pasted: its unmapping
  // stays off the way to the paste.
  std::optional<Recording> recording_;
};

}  // namespace

std::optional<CaptureFormat> wait_capture_started(App& app, Receiver<StartReport>& report) {
  const auto deadline = app.clock->now() + kStartTimeout;
  for (;;) {
    auto [status, value] = report.try_recv();
    if (status == RecvStatus::Closed) return std::nullopt;
    if (value) return *value ? std::optional(**value) : std::nullopt;
    auto now = app.clock->now();
    if (now >= deadline) return std::nullopt;
    app.clock->sleep_for(std::min<Clock::Duration>(deadline - now, kStartPoll));
  }
}

void stop_and_process(RecordingHandoff handoff, const DictationTools& tools) {
  App& app = *handoff.app;
  const std::uint64_t serial = handoff.serial;
  try {
    warm_connections(app, handoff.config, tools);
    auto started = run_blocking<std::optional<CaptureFormat>>(
        *app.runtime, [&] { return wait_capture_started(app, handoff.report); });
    handoff.report = {};  // a late report finds no receiver
    if (!started || !*started) return end_unstarted(std::move(handoff));
    handoff.format = **started;
    Dictation(std::move(handoff), tools).run();
  } catch (const std::exception& e) {
    end_escaped(app, serial, e.what());
  } catch (...) {
    end_escaped(app, serial, "unknown failure");
  }
}

void set_dictation_tools(DictationTools tools) { tools_cell().set(tools); }

std::optional<DictationTools> dictation_tools() { return tools_cell().get(); }

void start_dictation(RecordingHandoff handoff) {
  auto shared = std::make_shared<RecordingHandoff>(std::move(handoff));
  App& app = *shared->app;
  app.runtime->spawn([shared] {
    // Without engines (start-up has not set them up) no dictation can run.
    if (auto tools = tools_cell().get()) stop_and_process(std::move(*shared), *tools);
    else end_unstarted(std::move(*shared));
  });
}

}  // namespace dunra
