#pragma once
// Translation requests: a dictation that begins with a phrase such as "po rusky" or
// "in english" is cleaned up even when short, and the overlay shows the target language.
#include <nlohmann/json.hpp>
#include <span>
#include <string_view>

namespace dunra {

struct TranslationTarget {
  std::span<const std::string_view> triggers;  // lower case, tried in order
  std::string_view code;
  std::string_view name;  // Czech
  std::string_view name_en;
  std::string_view flag;
};

/// The row whose trigger phrase begins the trimmed, lower-cased text as a whole word; nullptr
/// when none does.
const TranslationTarget* detect_translation(std::string_view text);

/// The payload of "dunra://translate": {code, flag, name, name_en}.
nlohmann::ordered_json translate_payload(const TranslationTarget& target);

}  // namespace dunra
