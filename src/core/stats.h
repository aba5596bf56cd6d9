#pragma once
// The usage figures of the home page, computed from the local history on every call.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "core/records.h"

namespace dunra {

/// The words of `text`: its maximal runs of characters that are not Unicode White_Space.
std::uint64_t count_words(std::string_view text);
/// The sum of the word counts of every entry's text.
std::uint64_t count_history_words(const std::vector<HistEntry>& entries);

/// StatsReply for `history` (newest first) and a dictionary of `dictionary_terms` entries at Unix
/// time `now_unix`: avg_wpm, day_streak, dictations, dictations_month, last, terms, words,
/// words_month, in that (name) order. Days are UTC days; the month is the last 30 days.
nlohmann::ordered_json compute_stats(const std::vector<HistEntry>& history, std::size_t dictionary_terms,
                                     std::int64_t now_unix);

}  // namespace dunra
