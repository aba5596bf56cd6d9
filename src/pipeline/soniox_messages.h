#pragma once
// The messages of the live recognition service: the start message the session sends, the
// replies it reads (strictly: an unreadable reply is ignored), and the error classes of a reply
// that reports an error.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/config.h"

namespace dunra {

struct SonioxToken {
  std::string text;
  bool is_final = false;
};

struct SonioxResponse {
  std::vector<SonioxToken> tokens;
  bool finished = false;
  std::optional<std::int64_t> error_code;
  std::optional<std::string> error_message;
};

/// The compact start message: the key, the audio format, the language hint (unless `language`
/// is empty or "auto") and the model, members in ascending order of their names.
std::string soniox_start_text(const Config& settings, std::uint32_t sample_rate);

/// One reply, its bytes decoded lossily as UTF-8; nullopt when it is unreadable (not an object,
/// a member of another kind or repeated, a token without `text`, anything after the object).
std::optional<SonioxResponse> read_soniox_response(std::string_view reply);

/// Takes a reply's tokens into the text: the final ones are appended to `final_text`, the others
/// are the text still in doubt, which is returned. The markers "<end>" and "<fin>" are no text.
std::string take_tokens(const SonioxResponse& reply, std::string& final_text);

/// The `tokens` member of a reply; nullopt when it is not a list of tokens.
std::optional<std::vector<SonioxToken>> parse_soniox_tokens(const nlohmann::json& tokens);

/// "ASRCODE:<class>: Soniox <code>: <message>", the class "billing", "auth" or "server".
std::string soniox_error_text(std::int64_t code, std::string_view message);

}  // namespace dunra
