#include "pipeline/soniox_messages.h"

#include <fmt/format.h>

#include <algorithm>
#include <initializer_list>
#include <limits>

#include "support/json_reader.h"
#include "support/unicode.h"

namespace dunra {
namespace {

// The build names the model: the service retires model versions.
constexpr const char* kModel = DUNRA_SONIOX_MODEL;

const nlohmann::json* member(const nlohmann::json& object, const char* name) {
  auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

// A reply's bytes with every byte that is not part of valid UTF-8 replaced by U+FFFD.
std::string to_valid_utf8(std::string_view text) {
  std::string valid;
  valid.reserve(text.size());
  unicode::for_each_char(text, [&](char32_t c, std::string_view bytes) {
    valid += c == 0xFFFD && bytes.size() == 1 ? std::string_view("\xEF\xBF\xBD") : bytes;
  });
  return valid;
}

bool mentions_any(std::string_view lower, std::initializer_list<std::string_view> words) {
  return std::ranges::any_of(words, [&](std::string_view w) { return lower.find(w) != std::string_view::npos; });
}

}  // namespace

std::string soniox_start_text(const Config& settings, std::uint32_t sample_rate) {
  nlohmann::json start;  // members in ascending order of their names
  start["api_key"] = settings.soniox_key;
  start["audio_format"] = "pcm_s16le";
  start["enable_endpoint_detection"] = true;
  if (!settings.language.empty() && settings.language != "auto") start["language_hints"] = {settings.language};
  start["model"] = kModel;
  start["num_channels"] = 1;
  start["sample_rate"] = sample_rate;
  return start.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<std::vector<SonioxToken>> parse_soniox_tokens(const nlohmann::json& tokens) {
  if (!tokens.is_array()) return std::nullopt;
  std::vector<SonioxToken> out;
  for (const auto& token : tokens) {
    if (!token.is_object()) return std::nullopt;
    const auto* text = member(token, "text");
    const auto* is_final = member(token, "is_final");
    if (!text || !text->is_string() || (is_final && !is_final->is_boolean())) return std::nullopt;
    out.push_back({text->get<std::string>(), is_final && is_final->get<bool>()});
  }
  return out;
}

std::optional<SonioxResponse> read_soniox_response(std::string_view reply) {
  auto value = read_json(to_valid_utf8(reply));
  if (!value || !value->is_object()) return std::nullopt;
  SonioxResponse response;
  if (const auto* tokens = member(*value, "tokens")) {
    auto read = parse_soniox_tokens(*tokens);
    if (!read) return std::nullopt;
    response.tokens = std::move(*read);
  }
  if (const auto* finished = member(*value, "finished")) {
    if (!finished->is_boolean()) return std::nullopt;
    response.finished = finished->get<bool>();
  }
  if (const auto* code = member(*value, "error_code"); code && !code->is_null()) {
    bool fits = code->is_number_integer() &&
                !(code->is_number_unsigned() && code->get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max());
    if (!fits) return std::nullopt;
    response.error_code = code->get<std::int64_t>();
  }
  if (const auto* message = member(*value, "error_message"); message && !message->is_null()) {
    if (!message->is_string()) return std::nullopt;
    response.error_message = message->get<std::string>();
  }
  return response;
}

std::string take_tokens(const SonioxResponse& reply, std::string& final_text) {
  std::string partial;
  for (const auto& token : reply.tokens) {
    if (token.text == "<end>" || token.text == "<fin>") continue;
    (token.is_final ? final_text : partial) += token.text;
  }
  return partial;
}

std::string soniox_error_text(std::int64_t code, std::string_view message) {
  std::string lower = unicode::to_lower(message);
  const char* error_class = "server";
  if (code == 402 || mentions_any(lower, {"balance", "insufficient", "add funds", "autopay", "credit"})) {
    error_class = "billing";
  } else if (code == 401 || mentions_any(lower, {"auth", "api key", "api_key", "unauthorized", "invalid key"})) {
    error_class = "auth";
  }
  return fmt::format("ASRCODE:{}: Soniox {}: {}", error_class, code, message);
}

}  // namespace dunra
