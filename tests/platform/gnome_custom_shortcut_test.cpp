#include "platform/linux/gnome_custom_shortcut.h"

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gsettingsbackend.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "support/process.h"

namespace dunra {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kInstalledSchema =
    "/usr/share/glib-2.0/schemas/org.gnome.settings-daemon.plugins.media-keys.gschema.xml";
constexpr const char* kList = "org.gnome.settings-daemon.plugins.media-keys";
constexpr const char* kEntry = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
constexpr const char* kCustom0 = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/";
constexpr const char* kCustom1 = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom1/";

class TempDir {
 public:
  TempDir() {
    gchar* made = g_dir_make_tmp("dunra-gnome-XXXXXX", nullptr);
    path_ = made;
    g_free(made);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::optional<XkbKeys> us_keys() {
  for (const char* name : {"XKB_DEFAULT_RULES", "XKB_DEFAULT_MODEL", "XKB_DEFAULT_LAYOUT", "XKB_DEFAULT_VARIANT",
                           "XKB_DEFAULT_OPTIONS"}) {
    unsetenv(name);
  }
  return XkbKeys::make();
}

TEST(GnomeCustomShortcut, TheHotkeyInGnomesAcceleratorForm) {
  auto names = us_keys();
  ASSERT_TRUE(names);
  struct Case {
    HotkeyKeys keys;
    std::optional<std::string> accelerator;
  };
  const Case cases[] = {
      {{{100}}, "F8"},
      {{{59, 62}, {58, 61}, {2}}, "<Control><Alt>d"},  // Ctrl+Alt+D: a letter as it types
      {{{2}, {58, 61}, {59, 62}}, "<Control><Alt>d"},  // the same keys in another order
      {{{56, 60}, {101}}, "<Shift>F9"},
      {{{55, 54}, {49}}, "<Super>space"},
      {{{57}}, "Caps_Lock"},
      {{{59, 62}}, std::nullopt},           // a modifier alone makes no shortcut in GNOME
      {{{59, 62}, {56, 60}}, std::nullopt},
      {{{100}, {101}}, std::nullopt},       // two keys that are no modifiers
      {{{63}}, std::nullopt},               // Fn has no key in the keymap
      {{}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(gnome_accelerator(c.keys, *names), c.accelerator) << ::testing::PrintToString(c.keys);
}

// GNOME parses the command as a shell would: the program's path comes back whole, whatever it holds.
TEST(GnomeCustomShortcut, TheCommandRunsTheProgramsOwnPath) {
  for (std::string program : {"/usr/bin/dunra", "/home/jan/My Apps/it's \"here\"/lib/dunra/dunra", "/opt/$HOME/`x`"}) {
    std::string command = gnome_toggle_command(program);
    gchar** argv = nullptr;
    ASSERT_TRUE(g_shell_parse_argv(command.c_str(), nullptr, &argv, nullptr)) << command;
    std::vector<std::string> args(argv, argv + g_strv_length(argv));
    g_strfreev(argv);
    EXPECT_EQ(args, (std::vector<std::string>{program, "--hotkey", "toggle"})) << command;
  }
}

// GNOME's own schemas, compiled into a folder of the test's, over values kept in memory.
class GnomeSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kInstalledSchema)) GTEST_SKIP() << "gnome-settings-daemon-common is not installed";
    fs::copy_file(kInstalledSchema, dir_.path() / fs::path(kInstalledSchema).filename());
    auto compiled = run_process("/usr/bin/glib-compile-schemas", {dir_.path().string()}, 30s);
    ASSERT_TRUE(compiled && compiled->exit_code == 0) << (compiled ? compiled->err : compiled.error());
    schemas_ = g_settings_schema_source_new_from_directory(dir_.path().c_str(), nullptr, TRUE, nullptr);
    ASSERT_TRUE(schemas_);
    backend_ = g_memory_settings_backend_new();
  }
  void TearDown() override {
    if (schemas_) g_settings_schema_source_unref(schemas_);
    if (backend_) g_object_unref(backend_);
  }

  GSettings* open(const char* id, const char* path = nullptr) {
    GSettingsSchema* schema = g_settings_schema_source_lookup(schemas_, id, FALSE);
    GSettings* settings = g_settings_new_full(schema, backend_, path);
    g_settings_schema_unref(schema);
    return settings;
  }
  std::vector<std::string> list() {
    GSettings* media_keys = open(kList);
    gchar** values = g_settings_get_strv(media_keys, "custom-keybindings");
    std::vector<std::string> paths(values, values + g_strv_length(values));
    g_strfreev(values);
    g_object_unref(media_keys);
    return paths;
  }
  void set_list(const std::vector<const char*>& paths) {
    std::vector<const char*> values = paths;
    values.push_back(nullptr);
    GSettings* media_keys = open(kList);
    g_settings_set_strv(media_keys, "custom-keybindings", values.data());
    g_object_unref(media_keys);
  }
  using Entry = std::map<std::string, std::string>;
  Entry entry(const char* path) {
    GSettings* settings = open(kEntry, path);
    Entry values;
    for (const char* key : {"name", "command", "binding"}) {
      gchar* value = g_settings_get_string(settings, key);
      values[key] = value;
      g_free(value);
    }
    g_object_unref(settings);
    return values;
  }
  void set_entry(const char* path, const Entry& values) {
    GSettings* settings = open(kEntry, path);
    for (const auto& [key, value] : values) g_settings_set_string(settings, key.c_str(), value.c_str());
    g_object_unref(settings);
  }

  TempDir dir_;
  GSettingsSchemaSource* schemas_ = nullptr;
  GSettingsBackend* backend_ = nullptr;
};

TEST_F(GnomeSettings, TheEntryIsAddedMovedAndRemovedAndTheUsersOwnStayAsTheyWere) {
  const Entry terminal{{"name", "Terminal"}, {"command", "gnome-terminal"}, {"binding", "<Super>t"}};
  const Entry mail{{"name", "Pošta"}, {"command", "thunderbird -compose"}, {"binding", "<Control><Alt>m"}};
  set_entry(kCustom0, terminal);
  set_entry(kCustom1, mail);
  set_list({kCustom0, kCustom1});
  auto users_own_untouched = [&] {
    EXPECT_EQ(entry(kCustom0), terminal);
    EXPECT_EQ(entry(kCustom1), mail);
  };
  const std::string ours = GnomeCustomShortcut::kPath;
  const std::string command = gnome_toggle_command("/home/jan/.local/lib/dunra/dunra");
  GnomeCustomShortcut shortcut(command, schemas_, backend_);
  ASSERT_TRUE(shortcut.available());
  EXPECT_EQ(shortcut.added_key(), std::nullopt);

  auto added = shortcut.add({{100}});
  ASSERT_TRUE(added) << added.error();
  EXPECT_EQ(*added, "F8");
  EXPECT_EQ(list(), (std::vector<std::string>{kCustom0, kCustom1, ours}));
  EXPECT_EQ(entry(GnomeCustomShortcut::kPath), (Entry{{"name", "Dunra"}, {"command", command}, {"binding", "F8"}}));
  EXPECT_EQ(shortcut.added_key(), "F8");
  users_own_untouched();

  // A rebind moves the key; the list names the entry once.
  auto moved = shortcut.add({{59, 62}, {58, 61}, {2}});
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(list(), (std::vector<std::string>{kCustom0, kCustom1, ours}));
  EXPECT_EQ(entry(GnomeCustomShortcut::kPath).at("binding"), "<Control><Alt>d");
  // A key GNOME cannot take leaves the entry where it was.
  auto refused = shortcut.add({{59, 62}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kUnsupportedKey);
  EXPECT_EQ(shortcut.added_key(), "<Control><Alt>d");
  users_own_untouched();

  ASSERT_TRUE(shortcut.remove());
  EXPECT_EQ(list(), (std::vector<std::string>{kCustom0, kCustom1}));
  EXPECT_EQ(entry(GnomeCustomShortcut::kPath), (Entry{{"name", ""}, {"command", ""}, {"binding", ""}}));
  EXPECT_EQ(shortcut.added_key(), std::nullopt);
  users_own_untouched();
  ASSERT_TRUE(shortcut.remove()) << "removing what is not there changes nothing";
  EXPECT_EQ(list(), (std::vector<std::string>{kCustom0, kCustom1}));
}

// Where GNOME's schemas are not installed (another desktop's only), the shortcut says so and
// writes nothing.
TEST(GnomeCustomShortcut, WithoutGnomesSchemasItIsUnavailable) {
  TempDir other;
  std::ofstream(other.path() / "org.example.other.gschema.xml")
      << R"(<schemalist><schema id="org.example.other" path="/org/example/other/">)"
      << R"(<key name="custom-keybindings" type="as"><default>[]</default></key></schema></schemalist>)";
  auto compiled = run_process("/usr/bin/glib-compile-schemas", {other.path().string()}, 30s);
  ASSERT_TRUE(compiled && compiled->exit_code == 0) << (compiled ? compiled->err : compiled.error());
  GSettingsSchemaSource* schemas =
      g_settings_schema_source_new_from_directory(other.path().c_str(), nullptr, TRUE, nullptr);
  ASSERT_TRUE(schemas);
  GnomeCustomShortcut shortcut("dunra --hotkey toggle", schemas);
  g_settings_schema_source_unref(schemas);
  EXPECT_FALSE(shortcut.available());
  EXPECT_EQ(shortcut.added_key(), std::nullopt);
  EXPECT_FALSE(shortcut.add({{100}}));
  EXPECT_FALSE(shortcut.remove());
}

}  // namespace
}  // namespace dunra
