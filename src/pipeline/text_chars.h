#pragma once
// The character view of the text steps: UTF-8 split into characters with their bytes, and a
// leading whole word.
#include <string_view>
#include <vector>

namespace dunra {

/// One character of a UTF-8 text: its code point (U+FFFD for an invalid byte) and its bytes.
struct TextChar {
  char32_t code;
  std::string_view bytes;
};

std::vector<TextChar> split_chars(std::string_view text);

/// `text` begins with `prefix` (byte-wise), followed by the end or a non-alphanumeric character.
bool starts_with_word(std::string_view text, std::string_view prefix);

}  // namespace dunra
