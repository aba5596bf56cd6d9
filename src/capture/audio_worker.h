#pragma once
// The audio worker: the one thread that owns the microphone stream. It publishes the format of
// its device, signals once that it is ready, then serves Start, Stop and SetDevice until the
// command channel closes.
#include <string>
#include <variant>

#include "core/dunra_state.h"
#include "platform/audio_command.h"
#include "support/channel.h"

namespace dunra {

class AudioHost;
class Clock;

/// The ready signal carries no value.
using AudioReady = std::monostate;

/// The thread body. `device_name` is the setting `input_device` at start-up ("" for the system
/// default); `capture_format` is the shared cell the worker keeps up to date.
void audio_worker(Sender<AudioReady> ready, Receiver<AudioCommand> commands,
                  std::string device_name, Shared<CaptureFormat> capture_format, AudioHost& host,
                  Clock& clock);

/// The error callback of a recording stream: "audio stream error: {}" on standard error.
void report_stream_error(const std::string& text);

}  // namespace dunra
