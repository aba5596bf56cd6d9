#pragma once
// The hotkey commands of the settings and onboarding pages: capture, the routes the desktop
// gives, and its toggle shortcut.
#include "core/commands.h"

namespace dunra {

/// begin_hotkey_capture and cancel_hotkey_capture, both main commands replying null;
/// hotkey_route_note and chord_route_note (the note of a missing route, {code, params}, or null);
/// gnome_shortcut_state, add_gnome_shortcut (hotkey) and remove_gnome_shortcut (the desktop's
/// toggle shortcut: null where there is none, else {added, key}).
void register_keyboard_commands(CommandTable& table);

}  // namespace dunra
