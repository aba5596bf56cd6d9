#pragma once
// The recorder thread: hotkey events become recording starts and stops.
#include <functional>

#include "capture/recording_handoff.h"
#include "core/once_cell.h"
#include "platform/audio_command.h"
#include "support/channel.h"

namespace dunra {

struct App;

// The dictation task's entry: takes one recording's handoff and runs it to its end.
using DictationEntry = std::function<void(RecordingHandoff)>;

/// The thread body; returns when the hotkey channel is closed. Events are dropped while
/// `app_handle` is unset (start-up passes the process-wide cell).
void recorder_loop(Receiver<bool> hotkeys, const OnceCell<App*>& app_handle, DictationEntry start_dictation);

/// Keeps the overlay in front every 300 ms while recording `serial` lasts.
void keep_overlay_front(App& app, std::uint64_t serial);

}  // namespace dunra
