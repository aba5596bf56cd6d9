#include "core/save_config.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

#include "core/capture_calls.h"
#include "core/core_commands.h"
#include "core/http_client.h"
#include "core/log.h"
#include "core/settings_credentials.h"
#include "core/settings_file.h"
#include "core/sign_in_origin.h"
#include "core/stores.h"
#include "platform/desktop.h"
#include "platform/shell.h"
#include "support/unicode.h"

namespace dunra {

namespace {

// The page gets no credentials and may not know the sign-in, so empty values keep the stored ones.
// The sign-in's origin is the core's alone.
void keep_what_the_page_cannot_know(Config& incoming, const Config& stored) {
  if (unicode::is_blank(incoming.auth_token) && !unicode::is_blank(stored.auth_token)) {
    incoming.auth_token = stored.auth_token;
    if (unicode::is_blank(incoming.auth_email)) incoming.auth_email = stored.auth_email;
  }
  incoming.auth_origin = stored.auth_origin;
  for (auto member : {&Config::soniox_key, &Config::anthropic_key, &Config::groq_key}) {
    if (unicode::is_blank(incoming.*member)) incoming.*member = stored.*member;
  }
  if (stored.onboarded) incoming.onboarded = true;
}

// The pages show the signed-out state, and the main window its notice that a sign-in is needed.
void announce_sign_out(App& app) {
  append_log("Adresa služby se změnila, přihlášení k původní službě bylo zrušeno");
  (void)app.shell->emit("dunra://auth", "");
  (void)app.shell->emit("dunra://login-required", nullptr);
}

void apply_history_limit(DunraState& state, std::string_view privacy) {
  std::size_t limit = history_limit(privacy);
  ListToWrite<HistEntry> copy;
  {
    std::lock_guard lock(state.history->mutex);
    auto& history = state.history->value;
    if (history.size() <= limit) return;
    history.resize(limit);
    copy = list_to_write(history, state.history_path);
  }
  (void)write_history_file(state.history_path, copy.entries, copy.order);
}

// What the pages read after a failed save is what was stored: the record before the save when the
// file was not written, else the new one, and each credential as the store holds it. A newer save
// that came in meanwhile is left alone.
void keep_what_was_written(DunraState& state, const Config& saved, const Config& before, const ConfigWritten& written) {
  std::lock_guard lock(state.config->mutex);
  Config& now = state.config->value;
  if (!(now == saved)) return;
  if (!written.file) now = before;
  keep_stored_credentials(now, saved, before);
  // A token the store could not give up is still not the new address's.
  (void)keep_sign_in_with_its_origin(now);
}

double limited(double value, double low, double high) {
  return std::isfinite(value) ? std::clamp(value, low, high) : 1.0;
}

void place_visible_overlay(App& app) {
  if (app.shell->has_window("overlay") && app.shell->is_window_visible("overlay") == true) {
    app.capture->place_overlay();
  }
}

void emit_appearance(App& app, const Config& cfg) {
  nlohmann::ordered_json style;
  style["overlay_opacity"] = limited(cfg.overlay_opacity, 0.45, 1.0);
  style["overlay_scale"] = limited(cfg.overlay_scale, 0.6, 1.4);
  (void)app.shell->emit("dunra://overlay-style", style);
  (void)app.shell->emit("dunra://config", cfg.accent);
  (void)app.shell->emit("dunra://ui-language", cfg.ui_language);
}

CommandReply get_config(App& app, const CommandArgs&) { return config_to_value(clone_config(*app.state)); }

CommandReply save_config_command(App& app, const CommandArgs& args) {
  auto cfg = args.parsed("cfg", parse_config_value);
  if (!cfg) return fail(cfg.error());
  auto saved = save_config(app, std::move(*cfg));
  if (!saved) return fail(saved.error());
  return nullptr;
}

}  // namespace

Result<void> save_config(App& app, Config cfg) {
  // One save at a time, so that the running parts end in line with the last one.
  static std::mutex saving;
  std::lock_guard one_at_a_time(saving);
  DunraState& state = *app.state;
  bool device_changed = false;
  bool signed_out = false;
  ConfigToWrite copy;
  Config before;
  {
    std::lock_guard lock(state.config->mutex);
    (void)keep_sign_in_with_its_origin(state.config->value);  // a record from before origins were kept
    keep_what_the_page_cannot_know(cfg, state.config->value);
    signed_out = keep_sign_in_with_its_origin(cfg) == SignInOrigin::dropped;
    device_changed = cfg.input_device != state.config->value.input_device;
    before = std::exchange(state.config->value, cfg);
    copy = config_to_write(cfg);
  }
  auto written = write_config_parts(state.config_path, copy);
  if (!written.file || !written.credentials) keep_what_was_written(state, cfg, before, written);
  if (!written.file) return written.file;

  if (signed_out) announce_sign_out(app);
  if (device_changed) (void)state.audio_tx.send(AudioSetDevice{cfg.input_device});
  app.capture->rebind_hotkey(cfg.hotkey);
  app.capture->release_held_keys();
  (void)app.desktop->set_autostart(cfg.autostart);
  apply_history_limit(state, cfg.privacy);
  (void)app.shell->post_main([&app] { place_visible_overlay(app); });
  emit_appearance(app, cfg);
  return written.credentials;
}

void register_settings_commands(CommandTable& table) {
  table.add("get_config", CommandRuns::Main, get_config);
  // Off the main thread: storing a key may wait for the keyring.
  table.add("save_config", CommandRuns::Async, save_config_command);
}

}  // namespace dunra
