#include "pipeline/dictionary_terms.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/text_helpers.h"

namespace dunra {
namespace {

std::vector<DictEntry> dictionary_to(std::vector<std::string> targets) {
  std::vector<DictEntry> dictionary;
  for (auto& to : targets) dictionary.push_back({"x", std::move(to)});
  return dictionary;
}

TEST(DictionaryTerms, ASmallDictionaryIsJoinedWhole) {
  auto dictionary = dictionary_to({" Praha", "Brno", "", "Praha ", "Česko"});
  EXPECT_EQ(upload_prompt(dictionary), "Brno, Praha, Česko");
  EXPECT_EQ(cleanup_names(dictionary), "Brno, Praha, Česko");
  EXPECT_EQ(upload_prompt({}), "");
}

TEST(DictionaryTerms, ALargeOneIsCutAfterTheLastWholeTermThatFits) {
  struct Case {
    const char* name;
    std::string term;  // every term is this and a number; sorted, "t 0, t 1, t 10, t 100, ..."
  };
  for (const Case& c : {Case{"ascii", "t"}, Case{"two bytes a letter", "ččč"}, Case{"a comma inside", "a, b"}}) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> targets;
    for (int i = 0; i < 5000; ++i) targets.push_back(c.term + " " + std::to_string(i));
    auto dictionary = dictionary_to(targets);
    // The joined first k terms, for every k, in the list's own order.
    std::vector<std::string> firsts{""};
    for (const auto& term : unique_terms(targets)) firsts.push_back(firsts.size() == 1 ? term : firsts.back() + ", " + term);
    auto terms_in = [&](const std::string& cut) { return std::ranges::find(firsts, cut) - firsts.begin(); };

    const std::string prompt = upload_prompt(dictionary);
    auto k = terms_in(prompt);
    ASSERT_GT(k, 0);
    ASSERT_LT(k, static_cast<long>(firsts.size()) - 1);
    EXPECT_LE(percent_encode(firsts[k]).size(), kUploadPromptLimit);
    EXPECT_GT(percent_encode(firsts[k + 1]).size(), kUploadPromptLimit);

    const std::string names = cleanup_names(dictionary);
    k = terms_in(names);
    ASSERT_GT(k, 0);
    ASSERT_LT(k, static_cast<long>(firsts.size()) - 1);
    EXPECT_LE(firsts[k].size(), kCleanupNamesLimit);
    EXPECT_GT(firsts[k + 1].size(), kCleanupNamesLimit);
  }
}

TEST(DictionaryTerms, ATermLongerThanTheLimitLeavesNothingRatherThanAPiece) {
  auto dictionary = dictionary_to({std::string(kUploadPromptLimit + 1, 'a'), "b"});
  EXPECT_EQ(upload_prompt(dictionary), "");
}

}  // namespace
}  // namespace dunra
