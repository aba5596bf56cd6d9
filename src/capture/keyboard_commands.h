#pragma once
// The hotkey-capture commands of the settings page.
#include "core/commands.h"

namespace dunra {

/// begin_hotkey_capture and cancel_hotkey_capture, both main commands replying null, and
/// hotkey_route_note (the listening source's note of a missing hotkey route, or null).
void register_keyboard_commands(CommandTable& table);

}  // namespace dunra
