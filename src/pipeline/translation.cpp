#include "pipeline/translation.h"

#include <array>
#include <string>

#include "pipeline/text_chars.h"
#include "support/unicode.h"

namespace dunra {

namespace {

using namespace std::string_view_literals;

constexpr std::array kEnglish = {"napiš anglicky"sv, "napis anglicky"sv, "anglicky"sv, "in english"sv,
                                 "into english"sv, "english"sv};
constexpr std::array kRussian = {"napiš rusky"sv, "napis rusky"sv, "rusky"sv,   "in russian"sv,
                                 "into russian"sv, "russian"sv,    "po rusky"sv};
constexpr std::array kGerman = {"napiš německy"sv, "napis nemecky"sv, "německy"sv,    "nemecky"sv,
                                "auf deutsch"sv,   "in german"sv,     "into german"sv, "german"sv};
constexpr std::array kPolish = {"napiš polsky"sv, "napis polsky"sv, "polsky"sv, "po polsku"sv,
                                "in polish"sv,    "into polish"sv,  "polish"sv};
constexpr std::array kSlovak = {"napiš slovensky"sv, "napis slovensky"sv, "slovensky"sv, "po slovensky"sv,
                                "in slovak"sv,       "into slovak"sv,     "slovak"sv};
constexpr std::array kSpanish = {"napiš španělsky"sv, "napis spanelsky"sv, "španělsky"sv, "spanelsky"sv,
                                 "in spanish"sv,      "into spanish"sv,    "spanish"sv,   "en español"sv};
constexpr std::array kFrench = {"napiš francouzsky"sv, "napis francouzsky"sv, "francouzsky"sv, "in french"sv,
                                "into french"sv,       "french"sv,            "en français"sv};
constexpr std::array kUkrainian = {"napiš ukrajinsky"sv, "napis ukrajinsky"sv, "ukrajinsky"sv, "po ukrajinsky"sv,
                                   "in ukrainian"sv,     "into ukrainian"sv,   "ukrainian"sv};
constexpr std::array kHungarian = {"napiš maďarsky"sv, "napis madarsky"sv, "maďarsky"sv, "madarsky"sv,
                                   "in hungarian"sv,   "into hungarian"sv, "hungarian"sv};

const std::array<TranslationTarget, 9> kTargets = {{
    {kEnglish, "en", "Angličtina", "English", "EN"},
    {kRussian, "ru", "Ruština", "Russian", "RU"},
    {kGerman, "de", "Němčina", "German", "DE"},
    {kPolish, "pl", "Polština", "Polish", "PL"},
    {kSlovak, "sk", "Slovenština", "Slovak", "SK"},
    {kSpanish, "es", "Španělština", "Spanish", "ES"},
    {kFrench, "fr", "Francouzština", "French", "FR"},
    {kUkrainian, "uk", "Ukrajinština", "Ukrainian", "UA"},
    {kHungarian, "hu", "Maďarština", "Hungarian", "HU"},
}};

}  // namespace

const TranslationTarget* detect_translation(std::string_view text) {
  const std::string l = unicode::to_lower(unicode::trim_white_space(text));
  if (l.empty()) return nullptr;
  for (const TranslationTarget& target : kTargets) {
    for (std::string_view phrase : target.triggers) {
      if (starts_with_word(l, phrase)) return &target;
    }
  }
  return nullptr;
}

nlohmann::ordered_json translate_payload(const TranslationTarget& target) {
  return {{"code", target.code}, {"flag", target.flag}, {"name", target.name}, {"name_en", target.name_en}};
}

}  // namespace dunra
