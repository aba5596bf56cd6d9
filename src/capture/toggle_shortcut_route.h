#pragma once
// The hotkey through the desktop's toggle shortcut (GNOME on Wayland): what the settings and the
// onboarding show of it, and what follows the settings' hotkey.
#include <nlohmann/json.hpp>
#include <string_view>

#include "core/app.h"
#include "support/result.h"

namespace dunra {

/// null where the desktop has no such shortcut; else {added, key (the desktop's form, "" when not
/// added)}.
nlohmann::ordered_json toggle_shortcut_state(App& app);
/// Adds the shortcut for the hotkey text `hotkey`, or moves it there; the new state. Fails with
/// "unsupported_key" (no form for those keys), "write_failed" or "unavailable".
Result<nlohmann::ordered_json> add_toggle_shortcut(App& app, std::string_view hotkey);
/// Removes the program's shortcut; the new state. Fails as add_toggle_shortcut does.
Result<nlohmann::ordered_json> remove_toggle_shortcut(App& app);
/// Whether the shortcut is added: each press of it then reaches the listener as a press and, at
/// the next one, its release, so the dictation toggles whatever the hotkey mode.
bool toggle_shortcut_added(App& app);
/// After a rebind: an added shortcut moves to the new hotkey; a failure is logged.
void follow_rebind(App& app, std::string_view hotkey);

}  // namespace dunra
