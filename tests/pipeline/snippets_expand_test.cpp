#include "pipeline/snippets_expand.h"

#include <gtest/gtest.h>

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

}  // namespace dunra
