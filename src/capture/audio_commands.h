#pragma once
#include "core/commands.h"

namespace dunra {

/// `list_input_devices` (main thread) and `mic_check` (async).
void register_audio_commands(CommandTable& table);

}  // namespace dunra
