#include "core/text_helpers.h"

#include <gtest/gtest.h>

namespace dunra {
namespace {

struct Encoded {
  std::string text;
  std::string encoded;
};

TEST(TextHelpers, PercentEncodeKeepsOnlyTheUnreservedSet) {
  const Encoded cases[] = {
      {"", ""},
      {"a b", "a%20b"},
      {"č", "%C4%8D"},
      {"~-._", "~-._"},
      {"AZaz09", "AZaz09"},
      {"a+b&c=d/e?f#g%", "a%2Bb%26c%3Dd%2Fe%3Ff%23g%25"},
      {std::string("\0\x7f\xff", 3), "%00%7F%FF"},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_encode(c.text), c.encoded) << c.text;
}

TEST(TextHelpers, JoinUniqueTermsTrimsDropsBlanksSortsByBytesAndRemovesRepeats) {
  EXPECT_EQ(join_unique_terms({" Praha", "Brno", "", "Praha "}), "Brno, Praha");
  EXPECT_EQ(join_unique_terms({}), "");
  EXPECT_EQ(join_unique_terms({" ", "\t\n", "\u00a0"}), "");
  // Byte order, not a locale: Č (C4 8C) sorts after Z, and upper case before lower case.
  EXPECT_EQ(join_unique_terms({"Česko", "Zlín", "aha", "Aha"}), "Aha, Zlín, aha, Česko");
  // Inner blanks stay; only the ends are trimmed, of Unicode white space too.
  EXPECT_EQ(join_unique_terms({"\u3000Nové Město\u2028", "Nové Město"}), "Nové Město");
}

TEST(TextHelpers, NextTrimmedItemSkipsBlankItemsAndAdvances) {
  std::vector<std::string> items = {"  ", " a ", "", "b"};
  std::size_t pos = 0;
  EXPECT_EQ(next_trimmed_item(items, pos), "a");
  EXPECT_EQ(pos, 2u);
  EXPECT_EQ(next_trimmed_item(items, pos), "b");
  EXPECT_EQ(next_trimmed_item(items, pos), std::nullopt);
  EXPECT_EQ(next_trimmed_item(items, pos), std::nullopt);
}

std::vector<std::string> clean_words(std::string_view text, bool lower) {
  std::vector<std::string> words;
  std::size_t pos = 0;
  while (auto word = lower ? next_lowercase_word(text, pos) : next_clean_word(text, pos)) words.push_back(*word);
  return words;
}

struct Words {
  std::string text;
  std::vector<std::string> clean;
  std::vector<std::string> lower;
};

TEST(TextHelpers, WordIteratorsSplitOnWhiteSpaceTrimAndSkipEmptyWords) {
  const Words cases[] = {
      {"  Ahoj, světe!  ", {"Ahoj", "světe"}, {"ahoj", "světe"}},
      {"-- . ... -", {}, {}},
      {"", {}, {}},
      {"ŽLUŤOUČKÝ kůň", {"ŽLUŤOUČKÝ", "kůň"}, {"žluťoučký", "kůň"}},
      {"«Praha,» e-mail ... 3.14", {"Praha", "e-mail", "3.14"}, {"praha", "e-mail", "3.14"}},
      // Every White_Space character separates words: tab, no-break, ogham, thin, line separator.
      {"a\tb\u00a0c\u1680d\u2009e\u2028f\u3000g", {"a", "b", "c", "d", "e", "f", "g"},
       {"a", "b", "c", "d", "e", "f", "g"}},
      // A zero-width space is no White_Space: it is part of the word and trimmed off its end.
      {"x\u200b y", {"x", "y"}, {"x", "y"}},
      // Full lower-casing changes the length; a final sigma takes its final form.
      {"İ ΟΔΟΣ", {"İ", "ΟΔΟΣ"}, {"i\u0307", "οδος"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(clean_words(c.text, false), c.clean) << c.text;
    EXPECT_EQ(clean_words(c.text, true), c.lower) << c.text;
  }
}

TEST(TextHelpers, TrimNonAlphanumericKeepsInnerCharacters) {
  const Encoded cases[] = {
      {"«Praha,»", "Praha"}, {"e-mail", "e-mail"}, {"...", ""}, {"", ""},
      {"(42)", "42"},        {"½!", "½"},          {"Ⅻ.", "Ⅻ"}, {"\"a b\"", "a b"},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_non_alphanumeric(c.text), c.encoded) << c.text;
}

TEST(TextHelpers, FoldDiacriticsLowerCasesThenFoldsCzechLettersOnly) {
  const Encoded cases[] = {
      {"Příliš žluťoučký kůň", "prilis zlutoucky kun"},
      {"ČESKÉ", "ceske"},
      {"ÁÉĚÍÓÚŮÝČĎŇŘŠŤŽ", "aeeiouuycdnrstz"},
      {"ä ô ľ ß", "ä ô ľ ß"},
      {"ΟΔΟΣ", "οδοσ"},  // character by character: no final form
      {"İ", "i\u0307"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(fold_diacritics(c.text), c.encoded) << c.text;
}

TEST(TextHelpers, InvalidUtf8IsKeptAndNeverSplitsOrCrashes) {
  std::string broken = "a\xff" "b \xc4";
  EXPECT_EQ(fold_diacritics(broken), broken);
  EXPECT_EQ(clean_words(broken, false), (std::vector<std::string>{"a\xff" "b"}));
  EXPECT_EQ(trim_non_alphanumeric("\xff" "a\xff"), "a");
}

}  // namespace
}  // namespace dunra
