#include "pipeline/unicode_chars.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>
#include <unicode/utf8.h>

namespace dunra {

std::vector<TextChar> split_chars(std::string_view text) {
  std::vector<TextChar> chars;
  chars.reserve(text.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < length;) {
    std::int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) i = start + 1;  // an invalid sequence: one byte at a time
    chars.push_back({c < 0 ? kNotAChar : static_cast<char32_t>(c), text.substr(start, i - start)});
  }
  return chars;
}

bool is_alphanumeric(char32_t c) {
  if (c == kNotAChar) return false;
  auto u = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(u, UCHAR_ALPHABETIC)) return true;
  auto type = u_charType(u);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_white_space(char32_t c) {
  return c != kNotAChar && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

std::string_view trim_white_space(std::string_view text) { return trim_if(text, is_white_space); }

bool starts_with_word(std::string_view text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  if (text.size() == prefix.size()) return true;
  return !is_alphanumeric(split_chars(text.substr(prefix.size(), 4)).front().code);
}

std::string lower_case(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Valid stretches go through ICU as a whole (final sigma needs its context); invalid bytes stay.
  std::size_t run_start = 0;
  auto flush = [&](std::size_t end) {
    if (end > run_start) {
      icu::UnicodeString::fromUTF8(text.substr(run_start, end - run_start)).toLower(icu::Locale::getRoot()).toUTF8String(out);
    }
  };
  std::size_t pos = 0;
  for (const TextChar& ch : split_chars(text)) {
    if (ch.code == kNotAChar) {
      flush(pos);
      out.append(ch.bytes);
      run_start = pos + ch.bytes.size();
    }
    pos += ch.bytes.size();
  }
  flush(pos);
  return out;
}

char32_t fold_char(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
  if (c == kNotAChar) return c;
  icu::UnicodeString s(static_cast<UChar32>(c));
  s.toLower(icu::Locale::getRoot());
  return s.isEmpty() ? c : static_cast<char32_t>(s.char32At(0));
}

}  // namespace dunra
