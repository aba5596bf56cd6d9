#include "pipeline/snippets_expand.h"

#include <gtest/gtest.h>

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

}  // namespace dunra
