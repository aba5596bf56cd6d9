#include "support/unicode.h"

#include <gtest/gtest.h>

namespace dunra::unicode {
namespace {

TEST(Unicode, AlphanumericIsAlphabeticOrANumber) {
  for (char32_t c : {U'a', U'Ž', U'ß', U'漢', U'٣', U'²', U'Ⅻ', U'½', U'0'}) {
    EXPECT_TRUE(is_alphanumeric(c)) << static_cast<unsigned>(c);
  }
  for (char32_t c : {U'_', U'-', U'\'', U' ', U'.', U'€', U'\u00a0', U'\u200b', U'\uFFFD'}) {
    EXPECT_FALSE(is_alphanumeric(c)) << static_cast<unsigned>(c);
  }
}

TEST(Unicode, WhiteSpaceIsExactlyTheWhiteSpaceProperty) {
  for (char32_t c : {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', U'\u0085', U'\u00a0', U'\u1680', U'\u2000',
                     U'\u200a', U'\u2028', U'\u2029', U'\u202f', U'\u205f', U'\u3000'}) {
    EXPECT_TRUE(is_white_space(c)) << static_cast<unsigned>(c);
  }
  for (char32_t c : {U'\u200b', U'\u180e', U'\ufeff', U'a', U'\u001c'}) {
    EXPECT_FALSE(is_white_space(c)) << static_cast<unsigned>(c);
  }
}

TEST(Unicode, FoldCharTakesTheFirstCharacterOfTheFullLowerCaseMapping) {
  struct Case {
    char32_t from, to;
  };
  const Case cases[] = {{U'A', U'a'}, {U'Č', U'č'}, {U'İ', U'i'}, {U'ß', U'ß'},
                        {U'Σ', U'σ'}, {U'1', U'1'}, {U'Ǆ', U'ǆ'}, {0xD800, 0xD800}};
  for (const auto& c : cases) EXPECT_EQ(fold_char(c.from), c.to) << static_cast<unsigned>(c.from);
}

TEST(Unicode, ToLowerHandlesGrowthAndInvalidBytes) {
  EXPECT_EQ(to_lower(""), "");
  EXPECT_EQ(to_lower("İİİİ"), "i\u0307i\u0307i\u0307i\u0307");  // 8 bytes become 12
  EXPECT_EQ(to_lower("ÉČKO"), "éčko");
  EXPECT_EQ(to_lower("A\xff" "B\xc4"), "a\xff" "b\xc4");
  EXPECT_EQ(split_words(" \u00a0 "), std::vector<std::string_view>{});
  EXPECT_EQ(trim_white_space("\u3000 a b \u2029"), "a b");
}

TEST(Unicode, BlankMeansOnlyWhiteSpaceAndAsciiLowerTouchesOnlyAToZ) {
  for (auto text : {"", " ", "\u00a0\t\u3000"}) EXPECT_TRUE(is_blank(text)) << text;
  for (auto text : {"a", " \u200b ", "\xff"}) EXPECT_FALSE(is_blank(text)) << text;
  EXPECT_EQ(ascii_lower("Ctrl+ÉČ-Z@[`"), "ctrl+ÉČ-z@[`");
}

}  // namespace
}  // namespace dunra::unicode
