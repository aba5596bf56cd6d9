#pragma once
// The program's own entry among GNOME's custom keyboard shortcuts (GSettings: the list
// `custom-keybindings` of org.gnome.settings-daemon.plugins.media-keys, each entry a relocatable
// org.gnome.settings-daemon.plugins.media-keys.custom-keybinding at a path of its own). GNOME on
// Wayland hands no keys to programs; the shortcut runs `dunra --hotkey toggle` at each press.
// The user's other shortcuts are never touched.
#include <gio/gio.h>

#include <optional>
#include <string>

#include "platform/keyboard.h"
#include "platform/linux/wayland/xkb_keys.h"
#include "platform/toggle_shortcut.h"

namespace dunra {

/// `keys` as a GNOME accelerator ("<Control><Alt>d", "F8"): the modifiers, then one key that is
/// no modifier; none where GNOME has no form for them (modifiers alone, two such keys, a key with
/// no name in the keymap).
std::optional<std::string> gnome_accelerator(const HotkeyKeys& keys, const XkbKeys& names);

/// The shortcut's command: `program` quoted for the shell GNOME parses it with, then the toggle.
std::string gnome_toggle_command(const std::string& program);

class GnomeCustomShortcut final : public ToggleShortcut {
 public:
  /// The entry's path in GSettings.
  static constexpr const char* kPath = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/dunra/";

  /// `command` is what the shortcut runs. The schemas are looked up in `schemas` and the values
  /// kept by `backend` (the system's when null; tests give their own).
  explicit GnomeCustomShortcut(std::string command, GSettingsSchemaSource* schemas = nullptr,
                               GSettingsBackend* backend = nullptr);
  ~GnomeCustomShortcut() override;
  GnomeCustomShortcut(const GnomeCustomShortcut&) = delete;
  GnomeCustomShortcut& operator=(const GnomeCustomShortcut&) = delete;

  bool available() const override { return list_schema_ && entry_schema_; }
  std::optional<std::string> added_key() const override;
  Result<std::string> add(const HotkeyKeys& keys) override;
  Result<void> remove() override;

 private:
  GSettings* settings(GSettingsSchema* schema, const char* path) const;  // new; unref it

  std::string command_;
  GSettingsSchema* list_schema_ = nullptr;   // media-keys, holding the list
  GSettingsSchema* entry_schema_ = nullptr;  // one custom shortcut
  GSettingsBackend* backend_ = nullptr;
  std::optional<XkbKeys> names_;
};

}  // namespace dunra
