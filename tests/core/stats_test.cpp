#include "core/stats.h"

#include <gtest/gtest.h>

namespace dunra {
namespace {

constexpr std::int64_t kDay = 86'400;
// Noon of a UTC day, so that "an hour ago" stays on the same day.
constexpr std::int64_t kNow = 20'000 * kDay + 12 * 3600;

HistEntry entry(std::string text, std::int64_t ts) { return HistEntry{"id", std::move(text), ts}; }

std::vector<HistEntry> one_entry_of(int words) {
  std::string text;
  for (int i = 0; i < words; ++i) text += "slovo ";
  return {entry(text, kNow)};
}

TEST(Stats, AnEmptyHistoryGivesZerosAndNullInNameOrder) {
  auto reply = compute_stats({}, 3, kNow);
  EXPECT_EQ(reply.dump(),
            R"({"avg_wpm":0,"day_streak":0,"dictations":0,"dictations_month":0,"last":null,"terms":3,)"
            R"("words":0,"words_month":0})");
}

TEST(Stats, CountsWordsDictationsAndTheNewestText) {
  std::vector<HistEntry> history = {entry("nejnovější text", kNow), entry("a  b\tc\nd", kNow - kDay),
                                    entry(" x\u00a0y ", kNow - 40 * kDay)};
  auto reply = compute_stats(history, 0, kNow);
  EXPECT_EQ(reply["dictations"], 3);
  EXPECT_EQ(reply["words"], 8);
  EXPECT_EQ(reply["dictations_month"], 2);
  EXPECT_EQ(reply["words_month"], 6);
  EXPECT_EQ(reply["last"], "nejnovější text");
  EXPECT_EQ(count_history_words(history), 8u);
}

TEST(Stats, WordsAreRunsBetweenUnicodeWhiteSpace) {
  struct Case {
    std::string text;
    std::uint64_t words;
  };
  const Case cases[] = {
      {"", 0},           {" \t\n ", 0},        {"a  b\tc\nd", 4}, {"a\u00a0b", 2},
      {"  jen slova  ", 2}, {"a\u3000b\u2029c", 3}, {"a\u200bb", 1},   {"-- .", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(count_words(c.text), c.words) << c.text;
}

TEST(Stats, AverageSpeedIsClampedEstimate) {
  struct Case {
    std::vector<HistEntry> history;
    int wpm;
  };
  auto entries_of = [](std::vector<int> counts) {
    std::vector<HistEntry> history;
    for (int words : counts) history.push_back(one_entry_of(words).front());
    return history;
  };
  const Case cases[] = {
      {{entry("", kNow), entry(" ", kNow)}, 80},  // W = 0: r = 0, raised to 80
      {one_entry_of(5), 100},                      // d = 3: 5 / 3 * 60
      {one_entry_of(2), 80},                       // 40 raised to 80
      {one_entry_of(4), 80},                       // exactly 80
      {one_entry_of(12), 220},                     // 240 capped
      {entries_of({5, 5, 6}), 106},                // W = 16 / 3: 106.67, the fraction cut off
      {entries_of({500, 700}), 220},               // W = 600, d = 12 capped at 10: 3600 capped
  };
  for (const auto& c : cases) EXPECT_EQ(compute_stats(c.history, 0, kNow)["avg_wpm"], c.wpm);
}

TEST(Stats, DayStreakEndsTodayOrYesterdayAndCountsEachDayOnce) {
  struct Case {
    std::vector<std::int64_t> ages;  // seconds before now
    int streak;
  };
  const Case cases[] = {
      {{0, kDay, 2 * kDay}, 3},
      {{kDay, 2 * kDay}, 2},
      {{2 * kDay}, 0},
      {{0, 3600, 7200, kDay, kDay + 60}, 2},
      {{0, kDay, 3 * kDay}, 2},
      {{-kDay, -2 * kDay}, 0},           // only future days: none today or yesterday
      {{-kDay, 0, kDay}, 2},             // a future day never lengthens the streak
      {{12 * 3600 + 1}, 1},              // the last second of yesterday (UTC)
      {{12 * 3600 + 1 + kDay}, 0},       // the last second of the day before
  };
  for (const auto& c : cases) {
    std::vector<HistEntry> history;
    for (auto age : c.ages) history.push_back(entry("a", kNow - age));
    EXPECT_EQ(compute_stats(history, 0, kNow)["day_streak"], c.streak) << ::testing::PrintToString(c.ages);
  }
}

TEST(Stats, TheMonthIncludesItsBoundarySecondAndTheFuture) {
  constexpr std::int64_t kMonth = 2'592'000;
  std::vector<HistEntry> history = {entry("budoucí", kNow + kDay), entry("hranice", kNow - kMonth),
                                    entry("starší", kNow - kMonth - 1)};
  auto reply = compute_stats(history, 0, kNow);
  EXPECT_EQ(reply["dictations_month"], 2);
  EXPECT_EQ(reply["words_month"], 2);
  EXPECT_EQ(reply["dictations"], 3);
}

TEST(Stats, DaysBeforeTheEpochTruncateTowardZero) {
  // One second before the epoch falls on day 0 (not day -1), next to day 1.
  std::vector<HistEntry> history = {entry("a", kDay + 5), entry("b", -1)};
  EXPECT_EQ(compute_stats(history, 0, kDay + 10)["day_streak"], 2);
}

}  // namespace
}  // namespace dunra
