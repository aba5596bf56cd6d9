#include "capture/toggle_shortcut_route.h"

#include "capture/hotkey_binding.h"
#include "capture/hotkey_grab.h"
#include "core/log.h"
#include "platform/desktop.h"
#include "platform/toggle_shortcut.h"

namespace dunra {
namespace {

ToggleShortcut* usable(App& app) {
  ToggleShortcut* shortcut = app.desktop ? app.desktop->toggle_shortcut() : nullptr;
  return shortcut && shortcut->available() ? shortcut : nullptr;
}

nlohmann::ordered_json state_of(const ToggleShortcut& shortcut) {
  auto key = shortcut.added_key();
  return {{"added", key.has_value()}, {"key", key.value_or("")}};
}

std::string failure_code(const std::string& error) {
  return error == kUnsupportedKey ? error : "write_failed";
}

}  // namespace

nlohmann::ordered_json toggle_shortcut_state(App& app) {
  ToggleShortcut* shortcut = usable(app);
  return shortcut ? state_of(*shortcut) : nullptr;
}

Result<nlohmann::ordered_json> add_toggle_shortcut(App& app, std::string_view hotkey) {
  ToggleShortcut* shortcut = usable(app);
  if (!shortcut) return fail("unavailable");
  auto added = shortcut->add(hotkey_keys_for(parse_hotkey(hotkey)));
  if (!added) {
    if (added.error() != kUnsupportedKey) append_log("hotkey: zkratku GNOME nelze zapsat — " + added.error());
    return fail(failure_code(added.error()));
  }
  append_log("hotkey: zkratka GNOME přidána (" + *added + ")");
  return state_of(*shortcut);
}

Result<nlohmann::ordered_json> remove_toggle_shortcut(App& app) {
  ToggleShortcut* shortcut = usable(app);
  if (!shortcut) return fail("unavailable");
  if (auto removed = shortcut->remove(); !removed) {
    append_log("hotkey: zkratku GNOME nelze odebrat — " + removed.error());
    return fail("write_failed");
  }
  append_log("hotkey: zkratka GNOME odebrána");
  return state_of(*shortcut);
}

bool toggle_shortcut_added(App& app) {
  ToggleShortcut* shortcut = usable(app);
  return shortcut && shortcut->added_key();
}

void follow_rebind(App& app, std::string_view hotkey) {
  ToggleShortcut* shortcut = usable(app);
  auto before = shortcut ? shortcut->added_key() : std::nullopt;
  if (!before) return;
  auto moved = shortcut->add(hotkey_keys_for(parse_hotkey(hotkey)));
  if (moved && *moved != *before) append_log("hotkey: zkratka GNOME přesunuta (" + *moved + ")");
  if (moved) return;
  if (moved.error() != kUnsupportedKey) {
    append_log("hotkey: zkratku GNOME nelze přesunout — " + moved.error());
  } else {
    append_log("hotkey: klávesu " + std::string(hotkey) + " GNOME jako zkratku nepřijme — zkratka zůstala na " + *before);
  }
}

}  // namespace dunra
