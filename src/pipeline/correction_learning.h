#pragma once
// Learning dictionary entries from a dictated text and its corrected form: the word alignment,
// the tests a pair must pass to count as a correction of how one word is written, and the
// dictionary change. Pure functions; the caller holds the dictionary's lock.
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "core/records.h"

namespace dunra {

/// A candidate correction {from: the word as dictated, to: the word as corrected}.
using CorrectionPair = DictEntry;

inline constexpr double MIN_SENTENCE_SIMILARITY = 0.5;
inline constexpr double MIN_WORD_SIMILARITY = 0.5;
/// The most characters of a word that learning takes for a correction: no real word is longer,
/// and the word distance of longer ones grows with the square of their length.
inline constexpr std::size_t MAX_CORRECTION_CHARS = 64;
/// The most words of one text that learning compares: its word tables stay within 16 MiB.
inline constexpr std::size_t MAX_LEARNING_WORDS = 2000;
inline constexpr const char* kLearningTextTooLong =
    "Text je příliš dlouhý na učení oprav (nejvýše 2000 slov v každém textu).";

/// Whether neither text has more than MAX_LEARNING_WORDS words.
bool fits_learning_tables(std::string_view dictated, std::string_view corrected);

/// The one-for-one word replacements between the two texts, in text order; none when either
/// text has no words or the texts are too large for the word tables.
std::vector<CorrectionPair> diff_words(std::string_view dictated, std::string_view corrected);

/// Pairs equal numbers of removed and inserted words in order (pairs that differ only in letter
/// case are dropped) and appends them to `out`; empties both word lists in every case.
void pair_replaced_words(std::vector<std::string>& removed, std::vector<std::string>& inserted,
                         std::vector<CorrectionPair>& out);

/// The candidates that look like corrections of one word (2 to MAX_CORRECTION_CHARS characters
/// each), when the two texts are still mostly the same sentence; in their order.
std::vector<CorrectionPair> filter_word_corrections(const std::vector<CorrectionPair>& candidates,
                                                    std::string_view dictated, std::string_view corrected);

/// 1 - Levenshtein distance / the longer length, over the lower-cased characters.
double word_similarity(std::string_view a, std::string_view b);

/// Adds `pair` to `dictionary`, or changes the `to` of the entry with the same `from`; returns
/// the pair, or nullopt when it would chain two replacements or is already there.
std::optional<DictEntry> add_correction(std::vector<DictEntry>& dictionary, const CorrectionPair& pair);

/// add_correction of each pair in order (an earlier one can refuse a later one); the pairs it
/// returned. The dictionary's words are lower-cased once, so the time grows with the dictionary
/// plus the pairs, not their product.
std::vector<DictEntry> add_corrections(std::vector<DictEntry>& dictionary, const std::vector<CorrectionPair>& pairs);

}  // namespace dunra
