#include "core/settings_file.h"

#include <array>

#include "core/settings_credentials.h"
#include "core/sign_in_origin.h"
#include "core/unusable_file.h"
#include "support/json_reader.h"
#include "support/json_record.h"
#include "support/json_writer.h"
#include "support/newest_last.h"
#include "support/private_file.h"
#include "support/read_file.h"

namespace dunra {
namespace {

ReadResult<StylePref> read_style_pref(const JsonNode& node) {
  static const std::array<RecordField<StylePref>, 2> fields{
      field("tone", &StylePref::tone),
      field("length", &StylePref::length),
  };
  // A category that is present starts from the plain style, not from the category's default.
  return read_record<StylePref>(node, "StylePref", fields, StylePref{});
}

ReadResult<StyleMatching> read_style_matching(const JsonNode& node) {
  static const std::array<RecordField<StyleMatching>, 5> fields{
      field("email", &StyleMatching::email, false, read_style_pref),
      field("work", &StyleMatching::work, false, read_style_pref),
      field("casual", &StyleMatching::casual, false, read_style_pref),
      field("dev", &StyleMatching::dev, false, read_style_pref),
      field("other", &StyleMatching::other, false, read_style_pref),
  };
  return read_record<StyleMatching>(node, "StyleMatching", fields, StyleMatching{});
}

ReadResult<Config> read_config(const JsonNode& node) {
  constexpr bool required = true;
  static const std::array<RecordField<Config>, 32> fields{
      field("hotkey", &Config::hotkey, required),
      field("language", &Config::language, required),
      field("cleanup", &Config::cleanup, required),
      field("soniox_key", &Config::soniox_key, required),
      field("anthropic_key", &Config::anthropic_key, required),
      field("provider", &Config::provider),
      field("groq_key", &Config::groq_key),
      field("autostart", &Config::autostart),
      field("asr", &Config::asr),
      field("tone", &Config::tone),
      field("paragraphs", &Config::paragraphs),
      field("accent", &Config::accent),
      field("auto_learn", &Config::auto_learn),
      field("onboarded", &Config::onboarded),
      field("privacy", &Config::privacy),
      field("style", &Config::style, false, read_style_matching),
      field("interaction_sounds", &Config::interaction_sounds),
      field("auto_duck", &Config::auto_duck),
      field("mute_notifications", &Config::mute_notifications),
      field("command_mode", &Config::command_mode),
      field("ui_language", &Config::ui_language),
      field("backend_url", &Config::backend_url),
      field("auth_token", &Config::auth_token),
      field("auth_email", &Config::auth_email),
      field("last_server_stats", &Config::last_server_stats),
      field("stats_seeded", &Config::stats_seeded),
      field("input_device", &Config::input_device),
      field("hotkey_mode", &Config::hotkey_mode),
      field("overlay_scale", &Config::overlay_scale),
      field("overlay_opacity", &Config::overlay_opacity),
      field("device_id", &Config::device_id),
      field("auth_origin", &Config::auth_origin),
  };
  return read_record<Config>(node, "Config", fields, default_config());
}

nlohmann::ordered_json style_pref_value(const StylePref& pref) {
  return {{"tone", pref.tone}, {"length", pref.length}};
}

nlohmann::ordered_json style_matching_value(const StyleMatching& style) {
  return {
      {"email", style_pref_value(style.email)}, {"work", style_pref_value(style.work)},
      {"casual", style_pref_value(style.casual)}, {"dev", style_pref_value(style.dev)},
      {"other", style_pref_value(style.other)},
  };
}

std::filesystem::path temporary_path(const std::filesystem::path& path) {
  auto temp = path;
  temp.replace_extension("json.tmp");
  return temp;
}

bool usable_config_text(std::string_view text) { return parse_config_text(text).has_value(); }

NewestLast& config_writes() {
  static NewestLast writes;
  return writes;
}

}  // namespace

Config default_config() { return Config{}; }

Result<Config> parse_config_text(std::string_view text) {
  auto tree = read_json_tree(text);
  if (!tree) return fail(tree.error());
  auto config = read_config(*tree);
  if (!config) return fail(config.error().message());
  return std::move(*config);
}

Result<Config> parse_config_value(const nlohmann::json& value) {
  auto node = node_from_value(value);
  if (!node) return fail(node.error());
  auto config = read_config(*node);
  if (!config) return fail(config.error().message());
  return std::move(*config);
}

nlohmann::ordered_json config_to_value(const Config& c) {
  const std::string credential;  // credentials never leave the core
  nlohmann::ordered_json v = nlohmann::ordered_json::object();
  v["hotkey"] = c.hotkey;
  v["language"] = c.language;
  v["cleanup"] = c.cleanup;
  v["soniox_key"] = credential;
  v["anthropic_key"] = credential;
  v["provider"] = c.provider;
  v["groq_key"] = credential;
  v["autostart"] = c.autostart;
  v["asr"] = c.asr;
  v["tone"] = c.tone;
  v["paragraphs"] = c.paragraphs;
  v["accent"] = c.accent;
  v["auto_learn"] = c.auto_learn;
  v["onboarded"] = c.onboarded;
  v["privacy"] = c.privacy;
  v["style"] = style_matching_value(c.style);
  v["interaction_sounds"] = c.interaction_sounds;
  v["auto_duck"] = c.auto_duck;
  v["mute_notifications"] = c.mute_notifications;
  v["command_mode"] = c.command_mode;
  v["ui_language"] = c.ui_language;
  v["backend_url"] = c.backend_url;
  v["auth_token"] = credential;
  v["auth_email"] = c.auth_email;
  v["last_server_stats"] = nlohmann::ordered_json(c.last_server_stats);
  v["stats_seeded"] = c.stats_seeded;
  v["input_device"] = c.input_device;
  v["hotkey_mode"] = c.hotkey_mode;
  v["overlay_scale"] = c.overlay_scale;
  v["overlay_opacity"] = c.overlay_opacity;
  v["device_id"] = c.device_id;
  v["auth_origin"] = c.auth_origin;
  return v;
}

std::string config_to_json(const Config& config) { return write_json_compact(config_to_value(config)); }

Config load_config(const std::filesystem::path& path) {
  Config config = default_config();
  if (auto bytes = read_file(path)) {
    if (auto read = parse_config_text(*bytes)) config = std::move(*read);
  }
  // Credentials found in an older file go to the store and leave the file; a failure keeps them
  // in memory, and in the file, until the next successful write. A sign-in of another origin
  // than the address is dropped here, before anything can send it.
  bool moved = load_credentials(config);
  bool origin_changed = keep_sign_in_with_its_origin(config) != SignInOrigin::kept;
  if ((moved || origin_changed) && store_credentials(config)) (void)write_config_file(path, config);
  return config;
}

ConfigToWrite config_to_write(const Config& config) { return {config, config_writes().take_ticket()}; }

ConfigWritten write_config_parts(const std::filesystem::path& path, const ConfigToWrite& copy) {
  ConfigWritten written;
  (void)config_writes().run(copy.order, [&]() -> Result<void> {
    // A record the reader would refuse would cost the user every setting at the next start.
    std::string text = write_json_pretty(config_to_value(copy.config));
    if (auto readable = parse_config_text(text); !readable) {
      written.file = fail("Nastavení nelze uložit, soubor by nešel přečíst: " + readable.error());
      return {};
    }
    written.credentials = store_credentials(copy.config);
    written.file = keep_unusable_aside(path, usable_config_text);
    if (written.file) written.file = write_private_file(path, temporary_path(path), text);
    return {};
  });
  return written;
}

Result<void> write_config_file(const std::filesystem::path& path, const ConfigToWrite& copy) {
  auto written = write_config_parts(path, copy);
  if (!written.file) return written.file;
  return written.credentials;
}

Result<void> write_config_file(const std::filesystem::path& path, const Config& config) {
  return write_config_file(path, config_to_write(config));
}

}  // namespace dunra
