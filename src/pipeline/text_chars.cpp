#include "pipeline/text_chars.h"

#include "support/unicode.h"

namespace dunra {

std::vector<TextChar> split_chars(std::string_view text) {
  std::vector<TextChar> chars;
  chars.reserve(text.size());
  unicode::for_each_char(text, [&](char32_t c, std::string_view bytes) { chars.push_back({c, bytes}); });
  return chars;
}

bool starts_with_word(std::string_view text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  if (text.size() == prefix.size()) return true;
  std::size_t length = 0;
  return !unicode::is_alphanumeric(unicode::decode_at(text, prefix.size(), length));
}

}  // namespace dunra
