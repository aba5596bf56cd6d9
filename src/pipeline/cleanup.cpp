#include "pipeline/cleanup.h"

#include <fmt/format.h>

#include "capture/frontmost.h"
#include "pipeline/dictation_steps.h"
#include "core/device_headers.h"
#include "core/http_client.h"
#include "core/log.h"
#include "pipeline/cleanup_prompt.h"
#include "pipeline/outside_services.h"
#include "support/json_string_at.h"
#include "support/unicode.h"

namespace dunra {
namespace {

std::string trimmed(const std::string& text) { return std::string(unicode::trim_white_space(text)); }

struct Reply {
  int status = 0;
  nlohmann::json body;
};

// The reply body as JSON whatever the status; nullopt when the call failed on the way.
std::optional<Reply> post(const http::Request& request, std::chrono::milliseconds timeout) {
  auto client = build_dictation_client(timeout);
  if (!client) return std::nullopt;
  auto response = client->send(request);
  if (!response) return std::nullopt;
  auto body = http::read_json(*response);
  if (!body) return std::nullopt;
  return Reply{response->status, std::move(*body)};
}

// A refusal without a rewritten text falls back to the transcript; the log keeps which model
// was refused, so that a retired one is found.
void log_refusal(const char* service, const std::string& model, const Reply& reply) {
  if (reply.status >= 200 && reply.status <= 299) return;
  append_log(fmt::format("cleanup: {} odmítl model {} — HTTP {}: {}; použit přepis bez úprav", service, model,
                         http::status_text(reply.status), string_at(reply.body, "/error/message").value_or("")));
}

std::string anthropic_route(const Config& config, const std::string& system, const std::string& text,
                        std::chrono::milliseconds timeout) {
  http::Request request;
  request.method = "POST";
  request.url = anthropic_base() + "/v1/messages";
  request.header("x-api-key", config.anthropic_key).header("anthropic-version", "2023-06-01");
  request.json({{"max_tokens", 1024},
                {"messages", nlohmann::json::array({{{"content", text}, {"role", "user"}}})},
                {"model", anthropic_model()},
                {"system", system}});
  auto reply = post(request, timeout);
  if (!reply) return text;
  auto rewritten = string_at(reply->body, "/content/0/text");
  if (!rewritten) log_refusal("Anthropic", anthropic_model(), *reply);
  std::string candidate = trimmed(rewritten.value_or(text));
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
                {"model", groq_chat_model()},
                {"temperature", 0.05}});
  auto reply = post(request, timeout);
  if (!reply) return text;
  auto rewritten = string_at(reply->body, "/choices/0/message/content");
  if (!rewritten) log_refusal("Groq", groq_chat_model(), *reply);
  return sanitize_cleanup_output(trimmed(rewritten.value_or(text)), text);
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
  if (!unicode::is_blank(config.auth_token)) request.header("authorization", "Bearer " + config.auth_token);
  auto reply = post(request, timeout);
  if (!reply) return text;
  return sanitize_cleanup_output(trimmed(string_at(reply->body, "/text").value_or(text)), text);
}

}  // namespace

CleanupRoute choose_cleanup_route(const Config& config) {
  if (config.provider == "claude" && !unicode::is_blank(config.anthropic_key)) return CleanupRoute::Anthropic;
  if (!unicode::is_blank(config.groq_key)) return CleanupRoute::Groq;
  return CleanupRoute::Service;
}

void LanguageModelCleanup::warm_up(const Config& settings) {
  switch (choose_cleanup_route(settings)) {
    case CleanupRoute::Anthropic:
      return warm_dictation_connection(anthropic_base());
    case CleanupRoute::Groq:
      return warm_dictation_connection(groq_base());
    case CleanupRoute::Service:
      break;
  }
  if (auto address = service_address(settings.backend_url, "/")) warm_dictation_connection(*address);
}

std::string cleanup_text(App& app, const Config& config, const std::vector<DictEntry>& dictionary,
                         const std::string& text, std::chrono::milliseconds timeout) {
  std::string context =
      config.tone == "verbatim" ? "other" : context_for_bundle(frontmost_app(app).bundle_id);
  dictation_step("context");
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
