#pragma once
// The character view of the text steps: UTF-8 split into characters with their bytes, trimming
// by a character test, and a leading whole word.
#include <string_view>
#include <vector>

namespace dunra {

/// One character of a UTF-8 text: its code point (U+FFFD for an invalid byte) and its bytes.
struct TextChar {
  char32_t code;
  std::string_view bytes;
};

std::vector<TextChar> split_chars(std::string_view text);

/// `text` without the characters for which `strip(code)` holds at either end.
template <class Strip>
std::string_view trim_if(std::string_view text, Strip strip);

/// `text` begins with `prefix` (byte-wise), followed by the end or a non-alphanumeric character.
bool starts_with_word(std::string_view text, std::string_view prefix);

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
