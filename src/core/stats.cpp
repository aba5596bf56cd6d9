#include "core/stats.h"

#include <algorithm>
#include <set>

#include "support/unicode.h"

namespace dunra {
namespace {

constexpr std::int64_t kDay = 86'400;
constexpr std::int64_t kMonth = 30 * kDay;

// Consecutive days with a dictation, ending today or, when there is none today, yesterday; 0
// for an empty history.
std::uint64_t day_streak(const std::vector<HistEntry>& history, std::int64_t now_unix) {
  std::set<std::int64_t> days;
  for (const auto& entry : history) days.insert(entry.ts / kDay);
  std::int64_t day = now_unix / kDay;
  if (!days.contains(day)) --day;
  std::uint64_t streak = 0;
  for (; days.contains(day); --day) ++streak;
  return streak;
}

// Words per minute estimated from the average length of a dictation.
std::uint64_t average_wpm(std::uint64_t words, std::size_t dictations) {
  if (dictations == 0) return 0;
  double per_dictation = static_cast<double>(words) / static_cast<double>(dictations);
  double minutes_guess = std::clamp(per_dictation / 50.0, 3.0, 10.0);
  double rate = std::max(std::min(per_dictation / minutes_guess * 60.0, 220.0), 80.0);
  return static_cast<std::uint64_t>(rate);
}

}  // namespace

std::uint64_t count_words(std::string_view text) { return unicode::split_words(text).size(); }

std::uint64_t count_history_words(const std::vector<HistEntry>& entries) {
  std::uint64_t words = 0;
  for (const auto& entry : entries) words += count_words(entry.text);
  return words;
}

nlohmann::ordered_json compute_stats(const std::vector<HistEntry>& history, std::size_t dictionary_terms,
                                     std::int64_t now_unix) {
  std::uint64_t words = 0;
  std::uint64_t words_month = 0;
  std::uint64_t dictations_month = 0;
  const std::int64_t cutoff = now_unix - kMonth;
  for (const auto& entry : history) {
    auto count = count_words(entry.text);
    words += count;
    if (entry.ts >= cutoff) {
      ++dictations_month;
      words_month += count;
    }
  }

  nlohmann::ordered_json reply;
  reply["avg_wpm"] = average_wpm(words, history.size());
  reply["day_streak"] = day_streak(history, now_unix);
  reply["dictations"] = history.size();
  reply["dictations_month"] = dictations_month;
  reply["last"] = history.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(history.front().text);
  reply["terms"] = dictionary_terms;
  reply["words"] = words;
  reply["words_month"] = words_month;
  return reply;
}

}  // namespace dunra
