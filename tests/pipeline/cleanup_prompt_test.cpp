#include "pipeline/cleanup_prompt.h"

#include <gtest/gtest.h>

namespace dunra {
namespace {

TEST(CleanupPrompt, PiecesHaveTheirExactLengths) {
  EXPECT_EQ(PROMPT_BASE_STANDARD.size(), 1751u);
  EXPECT_EQ(PROMPT_BASE_FORMAL.size(), 1176u);
  EXPECT_EQ(PROMPT_LENGTH_THOROUGH.size(), 111u);
  EXPECT_EQ(PROMPT_LENGTH_DIRECT.size(), 113u);
  EXPECT_EQ(PROMPT_EXTRA_CASUAL.size(), 104u);
  EXPECT_EQ(PROMPT_VOICE_RULES.size(), 960u);
  EXPECT_EQ(PROMPT_NAMES_LINE.size(), 46u);
}

TEST(CleanupPrompt, StyleTable) {
  auto s = [](std::string_view v) { return std::string(v); };
  struct Case {
    CleanupStyle style;
    std::string want;
  } cases[] = {
      {{"formal", "natural"}, s(PROMPT_BASE_FORMAL) + s(PROMPT_VOICE_RULES)},
      {{"verbatim", "natural"}, s(PROMPT_BASE_FORMAL)},
      {{"extra_casual", "natural"}, s(PROMPT_BASE_STANDARD) + s(PROMPT_EXTRA_CASUAL) + s(PROMPT_VOICE_RULES)},
      {{"formal", "direct"}, s(PROMPT_BASE_FORMAL) + s(PROMPT_LENGTH_DIRECT) + s(PROMPT_VOICE_RULES)},
      {{"casual", "thorough"}, s(PROMPT_BASE_STANDARD) + s(PROMPT_LENGTH_THOROUGH) + s(PROMPT_VOICE_RULES)},
      {{"whatever", "long"}, s(PROMPT_BASE_STANDARD) + s(PROMPT_VOICE_RULES)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cleanup_system_prompt(c.style, {}), c.want) << c.style.tone << "/" << c.style.length;
  }
}

TEST(CleanupPrompt, NamesLineFromDictionaryTargets) {
  std::vector<DictEntry> dictionary{{"a", " Praha"}, {"b", "Brno"}, {"c", "  "}, {"d", "Praha "}};
  EXPECT_EQ(cleanup_system_prompt({"verbatim", "natural"}, dictionary),
            std::string(PROMPT_BASE_FORMAL) + "\nVždy správně piš tato jména a termíny: Brno, Praha.");
  std::vector<DictEntry> blank{{"a", " "}, {"b", ""}};
  EXPECT_EQ(cleanup_system_prompt({"verbatim", "natural"}, blank), PROMPT_BASE_FORMAL);
}

TEST(CleanupPrompt, ChooseStyle) {
  Config config;
  config.style.email = {"formal", "direct"};
  EXPECT_EQ(choose_style(config, "email").length, "direct");
  EXPECT_EQ(choose_style(config, "casual").tone, "extra_casual");
  EXPECT_EQ(choose_style(config, "unknown").tone, "casual");
  config.tone = "verbatim";
  EXPECT_EQ(choose_style(config, "email").tone, "verbatim");
  EXPECT_EQ(choose_style(config, "email").length, "natural");
}

TEST(SanitizeCleanupOutput, Table) {
  struct Case {
    std::string reply, transcript, want;
  } cases[] = {
      {"<diktat_k_prepisu>\nAhoj, jak se máš?\n</diktat_k_prepisu>", "ahoj jak se mas", "Ahoj, jak se máš?"},
      {"\u201EDobrý den.\"", "dobry den", "Dobrý den."},
      {"\u201CDobrý den.\u201D", "dobry den", "\u201CDobrý den.\u201D"},
      {"  \"  \"  ", "raw text ", "raw text "},
      {"one two three four five six seven eight nine ten eleven", "a b c", "one two three four five six seven eight nine ten eleven"},
      {"one two three four five six seven eight nine ten eleven twelve", "a b c", "a b c"},
      {"one two three four five six seven eight nine ten eleven twelve thirteen", "a b", "one two three four five six seven eight nine ten eleven twelve thirteen"},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_cleanup_output(c.reply, c.transcript), c.want) << c.reply;
}

TEST(ReplaceText, RemovesEveryOccurrenceLeftToRight) {
  EXPECT_EQ(replace_text("aaa", "aa"), "a");
  EXPECT_EQ(replace_text("xabyabz", "ab"), "xyz");
  EXPECT_EQ(replace_text("", "ab"), "");
}

}  // namespace
}  // namespace dunra
