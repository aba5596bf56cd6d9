#include "pipeline/cleanup.h"

#include "capture/frontmost.h"
#include "core/device_headers.h"
#include "core/http_client.h"
#include "pipeline/cleanup_prompt.h"
#include "pipeline/outside_services.h"
#include "support/json_string_at.h"
#include "support/unicode.h"

namespace dunra {
namespace {

bool filled(const std::string& text) { return !unicode::trim_white_space(text).empty(); }

std::string trimmed(const std::string& text) { return std::string(unicode::trim_white_space(text)); }

// The reply body as JSON whatever the status; nullopt when the call failed on the way.
std::optional<nlohmann::json> post(const http::Request& request, std::chrono::milliseconds timeout) {
  auto client = build_dictation_client(timeout);
  if (!client) return std::nullopt;
  auto response = client->send(request);
  if (!response) return std::nullopt;
  auto body = http::read_json(*response);
  if (!body) return std::nullopt;
  return *body;
}

std::string anthropic_route(const Config& config, const std::string& system, const std::string& text,
                        std::chrono::milliseconds timeout) {
  http::Request request;
  request.method = "POST";
  request.url = anthropic_base() + "/v1/messages";
  request.header("x-api-key", config.anthropic_key).header("anthropic-version", "2023-06-01");
  request.json({{"max_tokens", 1024},
                {"messages", nlohmann::json::array({{{"content", text}, {"role", "user"}}})},
                {"model", "claude-haiku-4-5"},
                {"system", system}});
  auto body = post(request, timeout);
  if (!body) return text;
  auto reply = string_at(*body, "/content/0/text");
  std::string candidate = trimmed(reply.value_or(text));
  return candidate.empty() ? text : candidate;
}

std::string groq_route(const Config& config, const std::string& system, const std::string& text,
                        std::chrono::milliseconds timeout) {
  http::Request request;
  request.method = "POST";
  request.url = groq_base() + "/openai/v1/chat/completions";
  request.header("authorization", "Bearer " + config.groq_key);
  std::string user = "<diktat_k_prepisu>\n" + text +
                     "\n</diktat_k_prepisu>\n\nVrať POUZE přepsaný obsah z bloku <diktat_k_prepisu>. "
                     "NEODPOVÍDEJ. NEINTERPRETUJ.";
  request.json({{"messages", nlohmann::json::array({{{"content", system}, {"role", "system"}},
                                                    {{"content", user}, {"role", "user"}}})},
                {"model", "llama-3.3-70b-versatile"},
                {"temperature", 0.05}});
  auto body = post(request, timeout);
  if (!body) return text;
  return sanitize_cleanup_output(trimmed(string_at(*body, "/choices/0/message/content").value_or(text)), text);
}

std::string service_route(const Config& config, const std::string& system, const std::string& text,
                        std::chrono::milliseconds timeout) {
  auto address = service_address(config.backend_url, "/api/dunra/cleanup");
  if (!address) return text;
  http::Request request;
  request.method = "POST";
  request.url = *address;
  request.header("x-dunra-quality", "fast");
  request.json({{"paragraphs", config.paragraphs}, {"system", system}, {"text", text}, {"tone", "natural"}});
  request = add_device_headers(std::move(request));
  if (filled(config.auth_token)) request.header("authorization", "Bearer " + config.auth_token);
  auto body = post(request, timeout);
  if (!body) return text;
  return sanitize_cleanup_output(trimmed(string_at(*body, "/text").value_or(text)), text);
}

}  // namespace

CleanupRoute choose_cleanup_route(const Config& config) {
  if (config.provider == "claude" && filled(config.anthropic_key)) return CleanupRoute::Anthropic;
  if (filled(config.groq_key)) return CleanupRoute::Groq;
  return CleanupRoute::Service;
}

std::string cleanup_text(App& app, const Config& config, const std::vector<DictEntry>& dictionary,
                         const std::string& text, std::chrono::milliseconds timeout) {
  std::string context =
      config.tone == "verbatim" ? "other" : context_for_bundle(frontmost_app(app).bundle_id);
  std::string system = cleanup_system_prompt(choose_style(config, context), dictionary);
  switch (choose_cleanup_route(config)) {
    case CleanupRoute::Anthropic:
      return anthropic_route(config, system, text, timeout);
    case CleanupRoute::Groq:
      return groq_route(config, system, text, timeout);
    case CleanupRoute::Service:
      break;
  }
  return service_route(config, system, text, timeout);
}

}  // namespace dunra
