#include "pipeline/snippets_expand.h"

#include <gtest/gtest.h>

#include "pipeline/large_text_inputs.h"
#include "pipeline/pipeline_test_env.h"
#include "pipeline/text_growth.h"

namespace dunra {

TEST(SnippetsExpand, Table) {
  struct Case {
    const char* name;
    std::vector<Snippet> snippets;
    std::string text;
    std::string out;
  };
  const Snippet brb{"brb", " be right back "};
  const Case cases[] = {
      {"trimmed expansion, trigger in any case", {brb}, "BRB!", "be right back!"},
      {"no match inside a word", {brb}, "xbrb brb2", "xbrb brb2"},
      {"underscore is a separator", {brb}, "brb_", "be right back_"},
      {"several occurrences", {brb}, "brb, brb", "be right back, be right back"},
      {"phrase needs the same separators", {{"my address", "Main St 1"}}, "My Address / my  address",
       "Main St 1 / my  address"},
      {"longest trigger first", {{"addr", "A"}, {"home addr", "B"}}, "home addr", "B"},
      {"equal lengths in list order, later acts inside earlier expansion",
       {{"home", "main street"}, {"main", "X"}}, "home", "X street"},
      {"expansion not searched again in the same pass", {{"ab", "ab ab"}}, "ab", "ab ab"},
      {"overlapping triggers of equal length: the list's first", {{"a b", "X"}, {"b c", "Y"}}, "a b c", "X c"},
      {"overlapping triggers, the other order", {{"b c", "Y"}, {"a b", "X"}}, "a b c", "a Y"},
      {"the longer trigger first even where the shorter begins earlier", {{"a b", "X"}, {"b c d", "Y"}},
       "a b c d", "a Y"},
      {"a trigger overlapping itself: the leftmost", {{"x x", "R"}}, "x x x x x", "R R x"},
      {"a trigger inside a longer one", {{"addr", "A"}, {"home addr", "B"}}, "home addr addr", "B A"},
      {"a later trigger across the end of an expansion", {{"abc", "x y"}, {"y z", "Q"}}, "abc z", "x Q"},
      {"a later trigger across the start of an expansion", {{"abc", "y x"}, {"z y", "Q"}}, "z abc", "Q x"},
      {"a later trigger across two expansions", {{"abc", "p"}, {"cde", "q"}, {"p q", "R"}}, "abc cde", "R"},
      {"a later trigger only where an expansion meets an invalid byte", {{"brb", "\xA9 tail"}, {"é", "E"}},
       "\xC3" "brb", "E tail"},
      {"folding that shortens the bytes", {{"istanbul", "Ist"}}, "İstanbul, İSTANBUL! ok", "Ist, Ist! ok"},
      {"characters of several bytes before and after", {{"brb", "X"}}, "žluť brb kůň brb", "žluť X kůň X"},
      {"Czech letters fold their case", {{"dík", "Děkuji pěkně"}}, "DÍK!", "Děkuji pěkně!"},
      {"diacritics are not folded", {{"dik", "X"}}, "dík dik", "dík X"},
      {"letter after the trigger blocks", {{"dík", "X"}}, "díky", "díky"},
      {"sharp s folds from its capital", {{"ß", "ss"}}, "\u1E9E", "ss"},
      {"trimmed trigger", {{"  sig  ", "S"}}, "sig", "S"},
      {"blank trigger or expansion unusable", {{" ", "x"}, {"a", "  "}}, "a b", "a b"},
      {"text shorter than trigger", {{"hello", "x"}}, "hi", "hi"},
      {"empty list", {}, "brb", "brb"},
  };
  for (const auto& c : cases) EXPECT_EQ(expand_snippets(c.snippets, c.text), c.out) << c.name;
}

TEST(SnippetsExpand, UsableEntry) {
  EXPECT_TRUE(is_usable_entry({"a", "b"}));
  EXPECT_FALSE(is_usable_entry({"\u00A0", "b"}));  // no-break space is white space
  EXPECT_FALSE(is_usable_entry({"a", "\t\n"}));
}

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t k = 0; k < times; ++k) out += piece;
  return out;
}

// Expansions that hold the next trigger once grew a short dictation to gigabytes. The step that
// would pass the bound stops the expansion, and the text stays as the step before left it.
TEST(SnippetsExpand, AStepThatWouldOutgrowTheBoundStopsWithTheTextBeforeIt) {
  PrivateDataDir data;
  const std::vector<Snippet> chain = {{"zzzz", repeated("zzz ", 100)},
                                      {"zzz", repeated("zz ", 100)},
                                      {"zz", repeated("z ", 100)},
                                      {"z", "never reached"}};
  const std::string text = "napiš zzzz";
  const std::string two_steps = expand_snippets({chain[0], chain[1]}, text);
  ASSERT_LE(two_steps.size(), growth_limit(text));
  EXPECT_TRUE(expand_snippets(chain, text) == two_steps);

  // Equal triggers keep list order, and each one doubles the text.
  const std::vector<Snippet> doubling(28, Snippet{" x ", "x x"});
  std::string fitting = "x";
  while (2 * fitting.size() + 1 <= growth_limit("x")) fitting += " " + fitting;
  EXPECT_TRUE(expand_snippets(doubling, "x") == fitting);

  const std::string line = "snippets: rozvinutí zastaveno, text by přesáhl 65536 bajtů";
  EXPECT_EQ(data.log_lines(), std::vector<std::string>({line, line}));  // once per expansion
}

TEST(SnippetsExpand, TheBoundIsSixteenTimesALongText) {
  PrivateDataDir data;
  const std::string text = repeated("a ", 50'000);  // 100,000 bytes: the bound is 1,600,000
  struct Case {
    std::size_t expansion_bytes;
    bool expanded;
  };
  for (const Case c : {Case{31, true}, Case{32, false}}) {  // 50,000 × (c + 1) bytes with the spaces
    const std::string expansion(c.expansion_bytes, 'b');
    const std::string out = expand_snippets({{"a", expansion}}, text);
    EXPECT_TRUE(out == (c.expanded ? repeated(expansion + " ", 50'000) : text)) << c.expansion_bytes;
  }
}

// Each text character is folded once per pass and a trigger is found without comparing it again
// at every place where it may begin, and one walk over the text finds which triggers it holds:
// ten times the input takes about ten times as long, not a hundred.
TEST(SnippetsExpand, TimeGrowsWithTheTextNotTheTextTimesTheTrigger) {
  auto seconds = [](std::size_t trigger_chars, std::size_t text_chars) {
    const std::vector<Snippet> snippets = {{long_trigger(trigger_chars), "X"}};
    const std::string text = near_matches(trigger_chars, text_chars);
    std::string out;
    const double taken = shortest_run([&] { out = expand_snippets(snippets, text); });
    EXPECT_TRUE(out == text.substr(0, text.size() - trigger_chars) + "X");
    return taken;
  };
  const double small = seconds(1'000, 10'000), large = seconds(10'000, 100'000);
  EXPECT_LT(large / small, 50) << "1 kB trigger, 10 kB text: " << small << " s; 10 kB, 100 kB: " << large << " s";
}

TEST(SnippetsExpand, TimeGrowsWithTheTextPlusTheListNotTheirProduct) {
  auto seconds = [](std::size_t snippet_count, std::size_t words) {
    const auto snippets = numbered_snippets(snippet_count);
    const std::string text = words_in_no_entry(words) + "zkratka1";
    std::string out;
    const double taken = shortest_run([&] { out = expand_snippets(snippets, text); });
    EXPECT_TRUE(out == words_in_no_entry(words) + "Rozvinutí 1");
    return taken;
  };
  const double small = seconds(3'000, 600), large = seconds(30'000, 6'000);
  EXPECT_LT(large / small, 50) << "3k snippets, 600 words: " << small << " s; 30k snippets, 6k words: " << large << " s";
}

}  // namespace dunra
