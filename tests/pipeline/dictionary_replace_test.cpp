#include "pipeline/dictionary_replace.h"

#include <gtest/gtest.h>

namespace dunra {

TEST(DictionaryReplace, Table) {
  struct Case {
    const char* name;
    std::vector<DictEntry> entries;
    std::string text;
    std::string out;
  };
  const Case cases[] = {
      {"replacement as stored, whatever the word's case", {{"teh", "the"}}, "Teh cat, teh.", "the cat, the."},
      {"a word that is a target stays", {{"a", "b"}, {"b", "c"}}, "a b", "b b"},
      {"a target in another case stays in its case", {{"a", "Bee"}}, "BEE a", "BEE Bee"},
      {"first entry wins", {{"teh", "the"}, {"teh", "thee"}}, "teh", "the"},
      {"from with a hyphen never matches", {{"e-mail", "email"}}, "e-mail", "e-mail"},
      {"from with a blank never matches", {{"New York", "NYC"}, {" teh", "the"}}, "New York teh", "New York teh"},
      {"blank from is ignored but its to is a target", {{"  ", "cat"}, {"cat", "dog"}}, "cat", "cat"},
      {"empty to removes the word", {{"ehm", ""}}, "ehm, ano", ", ano"},
      {"Czech letters lower-case fully", {{"Žluťoučký", "žlutý"}}, "ŽLUŤOUČKÝ kůň", "žlutý kůň"},
      {"diacritics are not folded", {{"kun", "kůň"}}, "kůň kun", "kůň kůň"},
      {"digits belong to words", {{"mp3", "MP-3"}}, "mp3 mp3s x-Mp3", "MP-3 mp3s x-MP-3"},
      {"underscore and apostrophe separate", {{"s", "es"}}, "it's a_s", "it'es a_es"},
      {"final sigma by the whole-word mapping", {{"οδος", "road"}}, "ΟΔΟΣ", "road"},
      {"no usable entry", {{"", "x"}}, "  text  ", "  text  "},
      {"empty list", {}, "teh", "teh"},
  };
  for (const auto& c : cases) EXPECT_EQ(apply_dictionary(c.entries, c.text), c.out) << c.name;
}

TEST(DictionaryReplace, InvalidBytesAreSeparatorsKeptAsTheyAre) {
  std::string text = "teh\xFFteh";
  EXPECT_EQ(apply_dictionary({{"teh", "the"}}, text), "the\xFFthe");
}

}  // namespace dunra
