#pragma once
// The start of the process up to the assembled managed state: settings, device id, the three
// lists, the audio worker and its ready signal. The shell side of start-up builds on it.
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "core/dunra_state.h"
#include "platform/audio_command.h"
#include "support/channel.h"

namespace dunra {

/// The audio worker's one-time signal that it has looked for its device.
using ReadySignal = Sender<std::monostate>;

/// Starts the audio worker thread and detaches it. It is given the ready signal, the command
/// receiver, the configured input device ("" for the system default) and the capture format
/// that it publishes the real format into.
using AudioWorkerStart = std::function<void(ReadySignal ready, Receiver<AudioCommand> commands,
                                            std::string input_device, Shared<CaptureFormat> format)>;

/// Reads the settings and lists from the data directory, makes a device id when there is none,
/// fills DEVICE_ID, starts the audio worker and waits without a time-out until it is ready (or
/// gone), then assembles the state. Never fails: unusable files give defaults and empty lists.
std::shared_ptr<DunraState> start_state(const AudioWorkerStart& start_audio_worker);

}  // namespace dunra
