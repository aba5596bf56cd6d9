#include "support/unicode.h"

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <memory>

namespace dunra::unicode {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

struct CaseMapCloser {
  void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

}  // namespace

char32_t decode_at(std::string_view text, std::size_t pos, std::size_t& length) {
  auto offset = static_cast<int32_t>(pos);
  UChar32 c = 0;
  U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), offset, static_cast<int32_t>(text.size()), c);
  if (c < 0) {
    length = 1;
    return kReplacement;
  }
  length = static_cast<std::size_t>(offset) - pos;
  return static_cast<char32_t>(c);
}

bool is_white_space(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }

bool is_numeric(char32_t c) {
  auto type = u_charType(static_cast<UChar32>(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_alphanumeric(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) || is_numeric(c); }

std::string_view trim_white_space(std::string_view text) { return trim_if(text, is_white_space); }

bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

std::string_view trim_non_alphanumeric(std::string_view text) {
  return trim_if(text, [](char32_t c) { return !is_alphanumeric(c); });
}

std::string_view next_word(std::string_view text, std::size_t& pos) {
  std::size_t begin = text.size();
  while (pos < text.size()) {
    std::size_t length = 0;
    bool space = is_white_space(decode_at(text, pos, length));
    if (!space && begin == text.size()) begin = pos;
    if (space && begin != text.size()) break;
    pos += length;
  }
  return begin < pos ? text.substr(begin, pos - begin) : std::string_view{};
}

std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  for (auto word = next_word(text, pos); !word.empty(); word = next_word(text, pos)) words.push_back(word);
  return words;
}

char32_t fold_char(char32_t c) {
  UChar single[2];
  int32_t length = 0;
  UBool invalid = false;
  U16_APPEND(single, length, 2, static_cast<UChar32>(c), invalid);
  if (invalid) return c;
  UChar lower[8];  // the longest full mapping is three UTF-16 units
  UErrorCode status = U_ZERO_ERROR;
  int32_t lower_length = u_strToLower(lower, 8, single, length, "", &status);
  if (U_FAILURE(status) || lower_length == 0) return c;
  UChar32 first = 0;
  int32_t pos = 0;
  U16_NEXT(lower, pos, lower_length, first);
  return static_cast<char32_t>(first);
}

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string to_lower(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  // The root locale: no language-specific rules, the default full mapping.
  std::unique_ptr<UCaseMap, CaseMapCloser> map(ucasemap_open("", 0, &status));
  std::string lower(text.size(), '\0');
  auto map_into = [&] {
    return ucasemap_utf8ToLower(map.get(), lower.data(), static_cast<int32_t>(lower.size()), text.data(),
                                static_cast<int32_t>(text.size()), &status);
  };
  int32_t needed = map_into();
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    status = U_ZERO_ERROR;
    lower.resize(static_cast<std::size_t>(needed));
    needed = map_into();
  }
  // Only a failure inside ICU (out of memory) gets here; the text is better unchanged than lost.
  if (U_FAILURE(status)) return std::string(text);
  lower.resize(static_cast<std::size_t>(needed));
  return lower;
}

std::string lossy_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for_each_char(text, [&](char32_t c, std::string_view bytes) {
    out += c == 0xFFFD && bytes.size() == 1 ? std::string_view("\xEF\xBF\xBD") : bytes;
  });
  return out;
}

}  // namespace dunra::unicode
