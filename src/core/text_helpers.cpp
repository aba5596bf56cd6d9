#include "core/text_helpers.h"

#include <algorithm>

#include "support/unicode.h"

namespace dunra {
namespace {

bool is_unreserved(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
         byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

// The Czech letters with diacritics, after lower-casing, and their plain letters.
std::string_view plain_czech_letter(char32_t c) {
  switch (c) {
    case U'á': return "a";
    case U'é': case U'ě': return "e";
    case U'í': return "i";
    case U'ó': return "o";
    case U'ú': case U'ů': return "u";
    case U'ý': return "y";
    case U'č': return "c";
    case U'ď': return "d";
    case U'ň': return "n";
    case U'ř': return "r";
    case U'š': return "s";
    case U'ť': return "t";
    case U'ž': return "z";
    default: return {};
  }
}

// The desktop's opener: the freedesktop one on Linux.

}  // namespace

std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  for (char ch : text) {
    auto byte = static_cast<unsigned char>(ch);
    if (is_unreserved(byte)) {
      encoded += ch;
    } else {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0x0F];
    }
  }
  return encoded;
}

std::optional<std::string> next_trimmed_item(const std::vector<std::string>& items, std::size_t& pos) {
  while (pos < items.size()) {
    auto trimmed = unicode::trim_white_space(items[pos++]);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return std::nullopt;
}

std::vector<std::string> unique_terms(const std::vector<std::string>& items) {
  std::vector<std::string> terms;
  std::size_t pos = 0;
  while (auto term = next_trimmed_item(items, pos)) terms.push_back(std::move(*term));
  // std::string compares as unsigned bytes, which is the byte order of UTF-8.
  std::sort(terms.begin(), terms.end());
  terms.erase(std::unique(terms.begin(), terms.end()), terms.end());
  return terms;
}

std::string join_unique_terms(const std::vector<std::string>& items) {
  const auto terms = unique_terms(items);
  std::string joined;
  for (const auto& term : terms) {
    if (!joined.empty()) joined += ", ";
    joined += term;
  }
  return joined;
}

std::string trim_non_alphanumeric(std::string_view text) { return std::string(unicode::trim_non_alphanumeric(text)); }

std::optional<std::string> next_clean_word(std::string_view text, std::size_t& pos) {
  for (auto word = unicode::next_word(text, pos); !word.empty(); word = unicode::next_word(text, pos)) {
    auto clean = unicode::trim_non_alphanumeric(word);
    if (!clean.empty()) return std::string(clean);
  }
  return std::nullopt;
}

std::optional<std::string> next_lowercase_word(std::string_view text, std::size_t& pos) {
  auto word = next_clean_word(text, pos);
  if (!word) return std::nullopt;
  return unicode::to_lower(*word);
}

std::string fold_diacritics(std::string_view text) {
  std::string folded;
  folded.reserve(text.size());
  unicode::for_each_char(text, [&](char32_t, std::string_view bytes) {
    // Lower-casing one character on its own is the context-free full mapping.
    unicode::for_each_char(unicode::to_lower(bytes), [&](char32_t lower, std::string_view lower_bytes) {
      auto plain = plain_czech_letter(lower);
      folded += plain.empty() ? lower_bytes : plain;
    });
  });
  return folded;
}

}  // namespace dunra
