#include "pipeline/silence_phrases.h"

#include <algorithm>
#include <array>
#include <string>

#include "support/unicode.h"

namespace dunra {

namespace {

using namespace std::string_view_literals;

constexpr std::array kPrefixes = {
    "titulky vytvořil"sv,   "titulky vytvoril"sv,   "titulky by"sv,          "titulky:"sv,
    "titulky přeložil"sv,   "titulky preložil"sv,   "titulky a překlad"sv,   "titulky a preklad"sv,
    "přepis a korektura"sv, "prepis a korektura"sv, "korektura titulků"sv,   "korektura titulku"sv,
    "subtitles by"sv,       "subtitles created by"sv, "transcription by"sv,  "titulky.com"sv,
    "www.opensubtitles.org"sv,
};
constexpr std::array kNicknames = {"titulkovac"sv, "titulkova c"sv};
constexpr std::array kPhrases = {"thanks for watching"sv, "thank you for watching"sv, "please subscribe"sv};

bool is_edge_char(char32_t c) {
  switch (c) {
    case U'!': case U'"': case U'\'': case U'-': case U'.': case U':': case U'?':
    case U'\u2013': case U'\u2014': case U'\u201C': case U'\u201D': case U'\u201E': case U'\u2026':
      return true;
    default:
      return unicode::is_white_space(c);
  }
}

}  // namespace

bool is_hallucination(std::string_view transcript) {
  const std::string l = unicode::to_lower(unicode::trim_if(transcript, is_edge_char));
  if (l.empty()) return false;
  auto begins = [&](std::string_view p) { return l.starts_with(p); };
  auto contains = [&](std::string_view p) { return l.find(p) != std::string::npos; };
  auto equals = [&](std::string_view p) { return l == p; };
  return std::ranges::any_of(kPrefixes, begins) || std::ranges::any_of(kNicknames, contains) ||
         std::ranges::any_of(kPhrases, equals);
}

}  // namespace dunra
