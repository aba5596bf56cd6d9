#include "account/server_stats.h"

#include <optional>

#include "account/service_call.h"
#include "account/stats_record.h"
#include "account/sync_push.h"
#include "core/http_client.h"
#include "core/log.h"
#include "core/settings_file.h"

namespace dunra {

namespace {

std::optional<nlohmann::json> read_server_stats(const ServiceSignIn& sign_in) {
  auto url = service_address(sign_in.base, "/api/dunra/stats");
  if (!url) return std::nullopt;
  auto reply = send_to_service(with_bearer(http::Request::get(*url), sign_in.token));
  if (!reply || !reply->success()) return std::nullopt;
  auto value = reply_json(*reply);
  if (!value) return std::nullopt;
  return stats_to_keep(*value);
}

}  // namespace

nlohmann::json fetch_server_stats(App& app) {
  std::optional<ServiceSignIn> sign_in;
  nlohmann::json cached;
  {
    std::lock_guard lock(app.state->config->mutex);
    sign_in = service_sign_in(app.state->config->value);
    cached = app.state->config->value.last_server_stats;
  }
  if (!sign_in) return nullptr;

  auto fresh = read_server_stats(*sign_in);
  if (!fresh) {
    append_log("stats: server fetch selhal — používám cache");
    return cached;
  }
  std::optional<ConfigToWrite> copy;
  {
    std::lock_guard lock(app.state->config->mutex);
    // A sign-out or another sign-in while the request was out: these figures are not theirs.
    if (app.state->config->value.auth_token == sign_in->token) {
      app.state->config->value.last_server_stats = *fresh;
      copy = config_to_write(app.state->config->value);
    }
  }
  if (copy) (void)write_config_file(app.state->config_path, *copy);
  return std::move(*fresh);
}

}  // namespace dunra
