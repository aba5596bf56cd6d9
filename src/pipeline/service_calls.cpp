#include "pipeline/service_calls.h"

#include <fmt/format.h>

#include "core/device_headers.h"
#include "core/http_client.h"
#include "support/json_string_at.h"
#include "support/unicode.h"

namespace dunra {

Result<std::string> ServiceCommand::rewrite(const Config& settings, const std::string& selection,
                                            const std::string& instruction) {
  auto client = build_dictation_client(kCommandTimeout);
  if (!client) return fail(client.error().text);
  auto url = service_address(settings.backend_url, "/api/dunra/command");
  if (!url) return fail(url.error());
  auto request = http::Request::post(*url);
  request.json({{"instruction", instruction}, {"text", selection}});
  if (!unicode::trim_white_space(settings.auth_token).empty()) request.header("authorization", "Bearer " + settings.auth_token);
  auto reply = client->send(request);
  if (!reply) return fail(reply.error().text);
  return command_reply_text(reply->body);
}

Result<std::string> ServiceEphemeralKeys::issue(const Config& settings) {
  auto client = build_dictation_client(kEphemeralTimeout);
  if (!client) return fail(client.error().text);
  auto url = service_address(settings.backend_url, "/api/dunra/ephemeral");
  if (!url) return fail(url.error());
  auto request = http::Request::post(*url);
  request.header("authorization", "Bearer " + settings.auth_token);
  auto reply = client->send(add_device_headers(std::move(request)));
  if (!reply) return fail(reply.error().text);
  auto body = http::read_json(*reply);
  if (!body) return fail(body.error().text);
  if (!reply->success()) {
    return fail(fmt::format("ephemeral HTTP {}: {}", http::status_text(reply->status), string_at(*body, "/message").value_or("")));
  }
  return string_at(*body, "/api_key").value_or("");
}

}  // namespace dunra
