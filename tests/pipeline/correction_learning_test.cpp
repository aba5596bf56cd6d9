#include <gtest/gtest.h>

#include <filesystem>

#include "core/stores.h"
#include "fakes/test_app.h"
#include "pipeline/correction_learning.h"
#include "pipeline/learning_commands.h"

namespace dunra {
namespace {

// Stands in for the service synchronisation: counts the calls.
struct RecordingSync {
  int calls = 0;
  DictionarySync fn() {
    return [this](App&) { ++calls; };
  }
};

struct LearnCase {
  const char* name;
  const char* original;
  const char* corrected;
  std::vector<DictEntry> learned;
};

TEST(CorrectionLearning, LearnsOnlyOneForOneWordCorrectionsOfTheSameSentence) {
  const std::vector<LearnCase> cases = {
      {"case only", "jedu do praze", "jedu do Praze", {}},
      {"one letter changed", "napiš to Petrovy", "napiš to Petrovi", {{"Petrovy", "Petrovi"}}},
      {"half the words shared, own case kept", "zavolej kubovy", "zavolej Kubovi", {{"kubovy", "Kubovi"}}},
      {"diacritics only, however different", "ceske texty", "české texty", {{"ceske", "české"}}},
      {"one word became two", "napiš Novákovi", "napiš Nová kovi", {}},
      {"one-letter word", "jdu k domu", "jdu s domu", {}},
      {"numbers", "mám 12 let", "mám 15 let", {}},
      {"another sentence", "dobrý den jak se máte", "zítra prší a bude zima", {}},
      {"word similarity exactly 0.5", "to je abcd", "to je abxy", {{"abcd", "abxy"}}},
      {"word similarity below 0.5", "to je abcd", "to je axyz", {}},
      {"punctuation is not a word", "Ahoj, Petrovy!", "Ahoj, Petrovi?", {{"Petrovy", "Petrovi"}}},
  };
  for (const auto& c : cases) {
    TestApp t;
    RecordingSync sync;
    auto learned = learn_correction(t.app, c.original, c.corrected, sync.fn());
    ASSERT_TRUE(learned) << c.name;
    EXPECT_EQ(*learned, c.learned) << c.name;
    EXPECT_EQ(copy_of(*t.state().dictionary), c.learned) << c.name;
    EXPECT_EQ(sync.calls, c.learned.empty() ? 0 : 1) << c.name;
    EXPECT_EQ(std::filesystem::exists(t.state().dictionary_path), !c.learned.empty()) << c.name;
  }
}

TEST(CorrectionLearning, TheDictionaryRefusesChainsAndRepeatsAndChangesAnExistingTarget) {
  struct Case {
    const char* name;
    std::vector<DictEntry> before;
    CorrectionPair pair;
    std::optional<DictEntry> added;
    std::vector<DictEntry> after;
  };
  const std::vector<Case> cases = {
      {"new", {}, {"Petrovy", "Petrovi"}, DictEntry{"Petrovy", "Petrovi"}, {{"Petrovy", "Petrovi"}}},
      {"from is another entry's to", {{"x", "PETROVY"}}, {"Petrovy", "Petrovi"}, std::nullopt, {{"x", "PETROVY"}}},
      {"already there", {{"petrovy", "Petrovi"}}, {"Petrovy", "Petrovi"}, std::nullopt, {{"petrovy", "Petrovi"}}},
      {"other to replaced, from kept",
       {{"petrovy", "petrovi"}},
       {"Petrovy", "Petrovi"},
       DictEntry{"Petrovy", "Petrovi"},
       {{"petrovy", "Petrovi"}}},
  };
  for (const auto& c : cases) {
    auto dictionary = c.before;
    EXPECT_EQ(add_correction(dictionary, c.pair), c.added) << c.name;
    EXPECT_EQ(dictionary, c.after) << c.name;
  }
}

// The pairs of one command go in together, each seeing what the earlier ones changed: a target
// that an earlier pair replaced no longer refuses, one it added does.
TEST(CorrectionLearning, PairsAddedTogetherSeeTheChangesOfTheEarlierOnes) {
  std::vector<DictEntry> dictionary = {{"kubovy", "Kuba"}, {"x", "y"}};
  const std::vector<CorrectionPair> pairs = {
      {"Kubovy", "Kubovi"}, {"kuba", "Jakub"}, {"Petrovy", "Petrovi"}, {"petrovi", "Petr"}, {"petrovy", "Petrovi"}};
  EXPECT_EQ(add_corrections(dictionary, pairs),
            (std::vector<DictEntry>{{"Kubovy", "Kubovi"}, {"kuba", "Jakub"}, {"Petrovy", "Petrovi"}}));
  EXPECT_EQ(dictionary, (std::vector<DictEntry>{{"kubovy", "Kubovi"}, {"x", "y"}, {"kuba", "Jakub"},
                                                {"Petrovy", "Petrovi"}}));
}

TEST(CorrectionLearning, AnEarlierPairOfTheSameTextRefusesALaterOneThatWouldChain) {
  TestApp t;
  RecordingSync sync;
  auto learned = learn_correction(t.app, "dnes jsem kubovy dal a kubovi tam byl",
                                  "dnes jsem kubovi dal a kubova tam byl", sync.fn());
  ASSERT_TRUE(learned);
  EXPECT_EQ(*learned, (std::vector<DictEntry>{{"kubovy", "kubovi"}}));
  auto stored = read_dictionary_file(t.state().dictionary_path);
  EXPECT_EQ(stored, *learned);
}

// The word distance grows with the square of the word's length, on the main thread: a one-letter
// change in a 10,000-letter word froze the interface. No real word is that long.
TEST(CorrectionLearning, WordsLongerThanAnyRealWordAreNeverCorrections) {
  struct Case {
    std::size_t letters;
    bool learned;
  };
  for (const Case c : {Case{MAX_CORRECTION_CHARS, true}, Case{MAX_CORRECTION_CHARS + 1, false}, Case{10'000, false}}) {
    const std::string stem(c.letters - 1, 'a');
    const std::string dictated = "napiš " + stem + "b", corrected = "napiš " + stem + "c";
    ASSERT_EQ(diff_words(dictated, corrected).size(), 1u) << c.letters;
    TestApp t;
    RecordingSync sync;
    auto learned = learn_correction(t.app, dictated, corrected, sync.fn());
    ASSERT_TRUE(learned);
    EXPECT_EQ(learned->size(), c.learned ? 1u : 0u) << c.letters;
  }
  // Counted in characters, not bytes: 64 two-byte letters are still a word.
  const std::string czech = [] {
    std::string word;
    for (std::size_t k = 1; k < MAX_CORRECTION_CHARS; ++k) word += "ř";
    return word;
  }();
  EXPECT_EQ(filter_word_corrections({{czech + "a", czech + "e"}}, "x " + czech + "a", "x " + czech + "e").size(), 1u);
}

TEST(CorrectionLearning, TextsTooLargeForTheWordTablesLearnNothingAndSaySo) {
  std::string huge;
  for (int i = 0; i < 2100; ++i) huge += "slovo ";
  TestApp t;
  RecordingSync sync;
  auto learned = learn_correction(t.app, huge, huge + "navíc", sync.fn());
  ASSERT_FALSE(learned);
  EXPECT_EQ(learned.error(), kLearningTextTooLong);
  EXPECT_TRUE(diff_words(huge, huge + "navíc").empty());
  EXPECT_FALSE(fits_learning_tables("krátký text", huge));
  EXPECT_TRUE(fits_learning_tables("krátký text", "krátký test"));

  t.state().last_text->value = "krátký text";
  t.clipboard.text = huge;
  auto from_clipboard = learn_from_clipboard(t.app, sync.fn());
  ASSERT_FALSE(from_clipboard);
  EXPECT_EQ(from_clipboard.error(), kLearningTextTooLong);
  EXPECT_EQ(sync.calls, 0);
}

TEST(CorrectionLearning, FromTheClipboardExplainsWhyNothingWasLearned) {
  struct Case {
    const char* last;
    std::optional<std::string> clipboard;
    std::vector<DictEntry> dictionary;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"  ", "cokoli", {}, "Zatím není co učit — nejdřív něco nadiktuj."},
      {"napiš to Petrovy", std::nullopt, {}, "Schránka je prázdná. Oprav text, označ ho a zkopíruj (Ctrl+C)."},
      {"napiš to Petrovy", " \n", {}, "Schránka je prázdná. Oprav text, označ ho a zkopíruj (Ctrl+C)."},
      {"jedu do praze", "jedu do Praze", {}, "Nenašel jsem žádnou změnu oproti diktovanému textu."},
      {"dobrý den jak se máte", "zítra prší a bude zima", {},
       "Změny nevypadají jako oprava slov (jiná věta, nebo nesouvisející záměny)."},
      {"napiš to Petrovy", "napiš to Petrovi", {{"petrovy", "Petrovi"}},
       "Nenašel jsem žádnou novou opravu (slovo je již správné nebo by vzniklo řetězení)."},
  };
  for (const auto& c : cases) {
    TestApp t;
    RecordingSync sync;
    t.state().last_text->value = c.last;
    t.state().dictionary->value = c.dictionary;
    t.clipboard.text = c.clipboard;
    auto learned = learn_from_clipboard(t.app, sync.fn());
    ASSERT_FALSE(learned) << c.error;
    EXPECT_EQ(learned.error(), c.error);
    EXPECT_EQ(sync.calls, 0) << c.error;
    EXPECT_FALSE(std::filesystem::exists(t.state().dictionary_path)) << c.error;
  }
}

TEST(CorrectionLearning, FromTheClipboardLearnsWritesAndSyncs) {
  TestApp t;
  RecordingSync sync;
  t.state().last_text->value = "zavolej kubovy";
  t.clipboard.text = "zavolej Kubovi";
  auto learned = learn_from_clipboard(t.app, sync.fn());
  ASSERT_TRUE(learned) << learned.error();
  EXPECT_EQ(*learned, (std::vector<DictEntry>{{"kubovy", "Kubovi"}}));
  EXPECT_EQ(read_dictionary_file(t.state().dictionary_path), *learned);
  EXPECT_EQ(sync.calls, 1);
}

TEST(CorrectionLearning, TheCommandsReplyWithTheLearnedEntriesAndCheckTheirArguments) {
  CommandTable table;
  register_pipeline_commands(table);
  TestApp t;
  auto reply = t.invoke(table, "learn_correction", {{"original", "napiš to Petrovy"}, {"corrected", "napiš to Petrovi"}});
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(reply->dump(), R"([{"from":"Petrovy","to":"Petrovi"}])");
  auto missing = t.invoke(table, "learn_correction", {{"original", "x"}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            "invalid args `corrected` for command `learn_correction`: command learn_correction missing required key "
            "corrected");
  t.state().last_text->value = "zavolej kubovy";
  t.clipboard.text = "zavolej Kubovi";
  auto clipboard = t.invoke(table, "learn_from_clipboard");
  ASSERT_TRUE(clipboard) << clipboard.error();
  EXPECT_EQ(clipboard->dump(), R"([{"from":"kubovy","to":"Kubovi"}])");
}

}  // namespace
}  // namespace dunra
