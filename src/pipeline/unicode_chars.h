#pragma once
// The Unicode character view the text steps work on: UTF-8 split into characters, their
// properties and case mappings (ICU). An invalid byte is one character with no property, kept
// as it is.
#include <string>
#include <string_view>
#include <vector>

namespace dunra {

/// One character of a UTF-8 text: its code point (kNotAChar for an invalid byte) and its bytes.
struct TextChar {
  char32_t code;
  std::string_view bytes;
};
inline constexpr char32_t kNotAChar = 0xFFFFFFFF;

std::vector<TextChar> split_chars(std::string_view text);

/// Alphabetic, or a number of category Nd, Nl or No.
bool is_alphanumeric(char32_t c);
bool is_white_space(char32_t c);
/// `text` without the characters for which `strip(code)` holds at either end.
template <class Strip>
std::string_view trim_if(std::string_view text, Strip strip);
/// `text` without White_Space at either end.
std::string_view trim_white_space(std::string_view text);
/// `text` begins with `prefix` (byte-wise), followed by the end or a non-alphanumeric character.
bool starts_with_word(std::string_view text, std::string_view prefix);
/// The full lower-case mapping of the whole text.
std::string lower_case(std::string_view text);
/// The first character of the full lower-case mapping of `c`; `c` itself without a mapping.
char32_t fold_char(char32_t c);

template <class Strip>
std::string_view trim_if(std::string_view text, Strip strip) {
  auto chars = split_chars(text);
  std::size_t first = 0, last = chars.size();
  while (first < last && strip(chars[first].code)) ++first;
  while (last > first && strip(chars[last - 1].code)) --last;
  if (first == last) return {};
  const char* begin = chars[first].bytes.data();
  const char* end = chars[last - 1].bytes.data() + chars[last - 1].bytes.size();
  return {begin, static_cast<std::size_t>(end - begin)};
}

}  // namespace dunra
