#pragma once
// Unicode properties and case mapping over UTF-8 text, as the text helpers need them. A byte that
// does not start a valid UTF-8 sequence counts as one character with none of the properties and is
// copied unchanged.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dunra::unicode {

/// The White_Space property: tab to carriage return, blank, U+0085, U+00A0, U+1680, U+2000 to
/// U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_white_space(char32_t c);
/// A number: decimal digit, letter number or other number.
bool is_numeric(char32_t c);
/// Alphabetic, or a number (decimal digit, letter number or other number).
bool is_alphanumeric(char32_t c);

/// `text` without leading and trailing White_Space characters.
std::string_view trim_white_space(std::string_view text);
/// Whether nothing is left of `text` after trimming White_Space.
bool is_blank(std::string_view text);
/// `text` without leading and trailing characters that are not alphanumeric.
std::string_view trim_non_alphanumeric(std::string_view text);
/// `text` without the leading and trailing characters for which `drop(code_point)` holds.
template <class Drop>
std::string_view trim_if(std::string_view text, Drop drop);

/// The next word (a maximal run of characters that are not White_Space) at or after byte `pos`;
/// `pos` moves past it. An empty view at the end of the text.
std::string_view next_word(std::string_view text, std::size_t& pos);
/// Every word of `text`, in order.
std::vector<std::string_view> split_words(std::string_view text);

/// The first character of the full lower-case mapping of `c` (the character itself when it has
/// none): how two texts are matched without regard to case, character by character.
char32_t fold_char(char32_t c);

/// The full lower-case mapping of the whole text (one character may become several; a final
/// sigma becomes ς).
std::string to_lower(std::string_view text);
/// `text` with only the ASCII letters A to Z lower-cased: for names that are ASCII by definition.
std::string ascii_lower(std::string_view text);

/// `text` with every byte that does not start a valid UTF-8 sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view text);

/// Calls `visit(code_point, bytes)` for each character of `text` in order; an invalid byte comes
/// as U+FFFD with its one byte.
template <class Visit>
void for_each_char(std::string_view text, Visit&& visit);

/// The character at byte `pos` and its length in bytes (U+FFFD and 1 for an invalid byte).
char32_t decode_at(std::string_view text, std::size_t pos, std::size_t& length);

template <class Visit>
void for_each_char(std::string_view text, Visit&& visit) {
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t length = 0;
    char32_t c = decode_at(text, pos, length);
    visit(c, text.substr(pos, length));
    pos += length;
  }
}

template <class Drop>
std::string_view trim_if(std::string_view text, Drop drop) {
  std::size_t begin = text.size();
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t length = 0;
    char32_t c = decode_at(text, pos, length);
    if (!drop(c)) {
      if (begin == text.size()) begin = pos;
      end = pos + length;
    }
    pos += length;
  }
  return begin < end ? text.substr(begin, end - begin) : std::string_view{};
}

}  // namespace dunra::unicode
