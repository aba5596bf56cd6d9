#include "platform/linux/gnome_custom_shortcut.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace dunra {
namespace {

constexpr const char* kListSchema = "org.gnome.settings-daemon.plugins.media-keys";
constexpr const char* kEntrySchema = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
constexpr const char* kListKey = "custom-keybindings";

// GNOME's name of a modifier, by listener key code; none for a key that is no modifier.
std::optional<const char*> gnome_modifier(std::uint16_t code) {
  switch (code) {
    case 59: case 62: return "<Control>";
    case 58: case 61: return "<Alt>";
    case 56: case 60: return "<Shift>";
    case 54: case 55: return "<Super>";
    default: return std::nullopt;
  }
}

struct Unref {
  void operator()(GSettings* settings) const { g_object_unref(settings); }
};
using SettingsPtr = std::unique_ptr<GSettings, Unref>;

std::vector<std::string> read_list(GSettings* list) {
  std::vector<std::string> paths;
  gchar** values = g_settings_get_strv(list, kListKey);
  for (gchar** value = values; *value; ++value) paths.emplace_back(*value);
  g_strfreev(values);
  return paths;
}

bool write_list(GSettings* list, const std::vector<std::string>& paths) {
  std::vector<const char*> values;
  for (const auto& path : paths) values.push_back(path.c_str());
  values.push_back(nullptr);
  return g_settings_set_strv(list, kListKey, values.data());
}

GSettingsSchema* lookup(GSettingsSchemaSource* source, const char* id) {
  return source ? g_settings_schema_source_lookup(source, id, TRUE) : nullptr;
}

}  // namespace

std::optional<std::string> gnome_accelerator(const HotkeyKeys& keys, const XkbKeys& names) {
  std::string modifiers;
  std::optional<std::string> key;
  // A fixed order, so that the same keys always give the same text.
  for (const char* name : {"<Control>", "<Alt>", "<Shift>", "<Super>"}) {
    bool held = std::any_of(keys.begin(), keys.end(), [&](const std::vector<std::uint16_t>& group) {
      return !group.empty() && gnome_modifier(group.front()) == std::string_view(name);
    });
    if (held) modifiers += name;
  }
  for (const auto& group : keys) {
    if (group.empty() || gnome_modifier(group.front())) continue;
    if (key) return std::nullopt;
    auto keycode = names.keycode_of(group.front());
    key = keycode ? names.symbol_name(*keycode) : std::nullopt;
    if (!key) return std::nullopt;
  }
  if (!key) return std::nullopt;
  return modifiers + *key;
}

std::string gnome_toggle_command(const std::string& program) {
  gchar* quoted = g_shell_quote(program.c_str());
  std::string command = std::string(quoted) + " --hotkey toggle";
  g_free(quoted);
  return command;
}

GnomeCustomShortcut::GnomeCustomShortcut(std::string command, GSettingsSchemaSource* schemas,
                                         GSettingsBackend* backend)
    : command_(std::move(command)), names_(XkbKeys::make()) {
  if (!schemas) schemas = g_settings_schema_source_get_default();  // null where no schema is installed
  list_schema_ = lookup(schemas, kListSchema);
  entry_schema_ = lookup(schemas, kEntrySchema);
  // A schema of another shape (no such list) is not GNOME's.
  if (list_schema_ && !g_settings_schema_has_key(list_schema_, kListKey)) g_clear_pointer(&list_schema_, g_settings_schema_unref);
  if (backend) backend_ = static_cast<GSettingsBackend*>(g_object_ref(backend));
}

GnomeCustomShortcut::~GnomeCustomShortcut() {
  if (list_schema_) g_settings_schema_unref(list_schema_);
  if (entry_schema_) g_settings_schema_unref(entry_schema_);
  if (backend_) g_object_unref(backend_);
}

GSettings* GnomeCustomShortcut::settings(GSettingsSchema* schema, const char* path) const {
  return g_settings_new_full(schema, backend_, path);
}

std::optional<std::string> GnomeCustomShortcut::added_key() const {
  if (!available()) return std::nullopt;
  SettingsPtr list(settings(list_schema_, nullptr));
  auto paths = read_list(list.get());
  if (std::find(paths.begin(), paths.end(), kPath) == paths.end()) return std::nullopt;
  SettingsPtr entry(settings(entry_schema_, kPath));
  gchar* binding = g_settings_get_string(entry.get(), "binding");
  std::string key = binding;
  g_free(binding);
  return key;
}

Result<std::string> GnomeCustomShortcut::add(const HotkeyKeys& keys) {
  if (!available()) return fail("this desktop has no GNOME custom shortcuts");
  auto accelerator = names_ ? gnome_accelerator(keys, *names_) : std::nullopt;
  if (!accelerator) return fail(kUnsupportedKey);
  SettingsPtr entry(settings(entry_schema_, kPath));
  // The entry is whole before the list names it, so GNOME never runs half an entry.
  bool written = g_settings_set_string(entry.get(), "name", "Dunra") &&
                 g_settings_set_string(entry.get(), "command", command_.c_str()) &&
                 g_settings_set_string(entry.get(), "binding", accelerator->c_str());
  SettingsPtr list(settings(list_schema_, nullptr));
  auto paths = read_list(list.get());
  if (written && std::find(paths.begin(), paths.end(), kPath) == paths.end()) {
    paths.emplace_back(kPath);
    written = write_list(list.get(), paths);
  }
  g_settings_sync();
  if (!written) return fail("GNOME's shortcut settings cannot be written");
  return *accelerator;
}

Result<void> GnomeCustomShortcut::remove() {
  if (!available()) return fail("this desktop has no GNOME custom shortcuts");
  SettingsPtr list(settings(list_schema_, nullptr));
  auto paths = read_list(list.get());
  bool written = true;
  if (std::erase(paths, kPath) > 0) written = write_list(list.get(), paths);
  SettingsPtr entry(settings(entry_schema_, kPath));
  for (const char* key : {"name", "command", "binding"}) g_settings_reset(entry.get(), key);
  g_settings_sync();
  if (!written) return fail("GNOME's shortcut settings cannot be written");
  return {};
}

}  // namespace dunra
