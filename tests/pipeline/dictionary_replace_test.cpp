#include "pipeline/dictionary_replace.h"

#include <gtest/gtest.h>

#include "pipeline/large_text_inputs.h"
#include "pipeline/pipeline_test_env.h"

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
      {"first entry wins over one that differs in case", {{"TEH", "the"}, {"teh", "thee"}}, "Teh", "the"},
      {"lower-casing that adds a character", {{"istanbul", "X"}, {"İstanbul", "Y"}}, "İSTANBUL istanbul", "Y X"},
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

// Short words with long replacements can make a text many times larger in one pass; past the
// bound the text is kept as it came, and the log says so.
TEST(DictionaryReplace, AResultPastTheBoundKeepsTheText) {
  PrivateDataDir data;
  std::string text;
  for (int k = 0; k < 2048; ++k) text += "a ";  // 4 KiB: the bound is 64 KiB, as 16 times the text
  struct Case {
    std::size_t to_bytes;
    bool replaced;
  };
  for (const Case c : {Case{31, true}, Case{32, false}}) {  // 2048 × (to + 1) bytes with the spaces
    const std::string to(c.to_bytes, 'b');
    std::string expected;
    for (int k = 0; k < 2048; ++k) expected += to + " ";
    EXPECT_TRUE(apply_dictionary({{"a", to}}, text) == (c.replaced ? expected : text)) << c.to_bytes;
  }
  EXPECT_EQ(data.log_lines(),
            std::vector<std::string>{"dictionary: nahrazení zastaveno, text by přesáhl 65536 bajtů"});
}

// One look-up per word: a list and a text both ten times larger take about ten times as long,
// where comparing each word with each entry takes a hundred times as long.
TEST(DictionaryReplace, TimeGrowsWithTheListPlusTheTextNotTheirProduct) {
  auto seconds = [](std::size_t entries, std::size_t words) {
    const auto dictionary = numbered_dictionary(entries);
    const std::string text = words_in_no_entry(words);
    std::string out;
    const double taken = shortest_run([&] { out = apply_dictionary(dictionary, text); });
    EXPECT_TRUE(out == text);
    return taken;
  };
  const double small = seconds(10'000, 1'000), large = seconds(100'000, 10'000);
  EXPECT_LT(large / small, 50) << "10k entries, 1k words: " << small << " s; 100k entries, 10k words: " << large << " s";
}

}  // namespace dunra
