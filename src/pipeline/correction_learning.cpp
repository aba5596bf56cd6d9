#include "pipeline/correction_learning.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "core/text_helpers.h"
#include "support/unicode.h"

namespace dunra {

namespace {

using WordReader = std::optional<std::string> (*)(std::string_view, std::size_t&);

std::vector<std::string> words_of(std::string_view text, WordReader next) {
  std::vector<std::string> words;
  std::size_t pos = 0;
  while (auto word = next(text, pos)) words.push_back(std::move(*word));
  return words;
}

// Counts no further than one past the cap: a huge text is not walked whole.
std::size_t count_words(std::string_view text) {
  std::size_t count = 0;
  std::size_t pos = 0;
  while (count <= MAX_LEARNING_WORDS && next_clean_word(text, pos)) ++count;
  return count;
}

bool fits(std::size_t a, std::size_t b) { return a <= MAX_LEARNING_WORDS && b <= MAX_LEARNING_WORDS; }

std::vector<std::string> lowered(const std::vector<std::string>& words) {
  std::vector<std::string> out;
  out.reserve(words.size());
  for (const auto& w : words) out.push_back(unicode::to_lower(w));
  return out;
}

// Each distinct word as a number, the same in both texts: the tables then compare numbers, and
// however long the words are, the work stays the texts' bytes plus the table's cells.
using WordIds = std::vector<std::uint32_t>;
std::pair<WordIds, WordIds> word_ids(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::unordered_map<std::string_view, std::uint32_t> ids;
  auto number = [&](const std::vector<std::string>& words) {
    WordIds out;
    out.reserve(words.size());
    for (const auto& w : words) out.push_back(ids.try_emplace(w, static_cast<std::uint32_t>(ids.size())).first->second);
    return out;
  };
  auto first = number(a);
  return {std::move(first), number(b)};
}

// L[i][j]: the longest common subsequence of a[i..] and b[j..], one row after another.
class SuffixTable {
 public:
  SuffixTable(const WordIds& a, const WordIds& b) : columns_(b.size() + 1), cells_((a.size() + 1) * columns_, 0) {
    for (std::size_t i = a.size(); i-- > 0;) {
      for (std::size_t j = b.size(); j-- > 0;) {
        cell(i, j) = a[i] == b[j] ? cell(i + 1, j + 1) + 1 : std::max(cell(i + 1, j), cell(i, j + 1));
      }
    }
  }
  std::uint32_t at(std::size_t i, std::size_t j) const { return cells_[i * columns_ + j]; }

 private:
  std::uint32_t& cell(std::size_t i, std::size_t j) { return cells_[i * columns_ + j]; }
  std::size_t columns_;
  std::vector<std::uint32_t> cells_;
};

std::vector<char32_t> chars_of(std::string_view text) {
  std::vector<char32_t> out;
  unicode::for_each_char(text, [&](char32_t c, std::string_view) { out.push_back(c); });
  return out;
}

// One row of the Levenshtein table at a time.
std::size_t levenshtein(const std::vector<char32_t>& a, const std::vector<char32_t>& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t above = row[j];
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

bool all_numeric(std::string_view text) {
  bool all = true;
  unicode::for_each_char(text, [&](char32_t c, std::string_view) { all = all && unicode::is_numeric(c); });
  return all;
}

std::size_t char_count(std::string_view text) {
  std::size_t count = 0;
  unicode::for_each_char(text, [&](char32_t, std::string_view) { ++count; });
  return count;
}

bool is_word_length(std::size_t chars) { return chars > 1 && chars <= MAX_CORRECTION_CHARS; }

bool looks_like_word_correction(const CorrectionPair& pair) {
  if (!is_word_length(char_count(pair.from)) || !is_word_length(char_count(pair.to))) return false;
  if (all_numeric(pair.from) || all_numeric(pair.to)) return false;
  return fold_diacritics(pair.from) == fold_diacritics(pair.to) ||
         word_similarity(pair.from, pair.to) >= MIN_WORD_SIMILARITY;
}

}  // namespace

bool fits_learning_tables(std::string_view dictated, std::string_view corrected) {
  return fits(count_words(dictated), count_words(corrected));
}

void pair_replaced_words(std::vector<std::string>& removed, std::vector<std::string>& inserted,
                         std::vector<CorrectionPair>& out) {
  if (removed.size() == inserted.size()) {
    for (std::size_t k = 0; k < removed.size(); ++k) {
      if (unicode::to_lower(removed[k]) != unicode::to_lower(inserted[k])) out.push_back({removed[k], inserted[k]});
    }
  }
  removed.clear();
  inserted.clear();
}

std::vector<CorrectionPair> diff_words(std::string_view dictated, std::string_view corrected) {
  const auto a = words_of(dictated, next_clean_word);
  const auto b = words_of(corrected, next_clean_word);
  if (a.empty() || b.empty() || !fits(a.size(), b.size())) return {};
  const auto [la, lb] = word_ids(lowered(a), lowered(b));
  const SuffixTable table(la, lb);

  std::vector<CorrectionPair> pairs;
  std::vector<std::string> removed, inserted;
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (la[i] == lb[j]) {
      pair_replaced_words(removed, inserted, pairs);
      ++i, ++j;
    } else if (table.at(i + 1, j) < table.at(i, j + 1)) {
      inserted.push_back(b[j++]);
    } else {
      removed.push_back(a[i++]);
    }
  }
  removed.insert(removed.end(), a.begin() + static_cast<std::ptrdiff_t>(i), a.end());
  inserted.insert(inserted.end(), b.begin() + static_cast<std::ptrdiff_t>(j), b.end());
  pair_replaced_words(removed, inserted, pairs);
  return pairs;
}

std::vector<CorrectionPair> filter_word_corrections(const std::vector<CorrectionPair>& candidates,
                                                    std::string_view dictated, std::string_view corrected) {
  const auto a = words_of(dictated, next_lowercase_word);
  const auto b = words_of(corrected, next_lowercase_word);
  if (a.empty() || b.empty() || !fits(a.size(), b.size())) return {};
  const auto [ia, ib] = word_ids(a, b);
  const double sentence_similarity =
      static_cast<double>(SuffixTable(ia, ib).at(0, 0)) / static_cast<double>(std::max(a.size(), b.size()));
  if (sentence_similarity < MIN_SENTENCE_SIMILARITY) return {};
  std::vector<CorrectionPair> kept;
  std::ranges::copy_if(candidates, std::back_inserter(kept), looks_like_word_correction);
  return kept;
}

double word_similarity(std::string_view a, std::string_view b) {
  const auto ca = chars_of(unicode::to_lower(a));
  const auto cb = chars_of(unicode::to_lower(b));
  const std::size_t longest = std::max(ca.size(), cb.size());
  if (longest == 0) return 1.0;
  return 1.0 - static_cast<double>(levenshtein(ca, cb)) / static_cast<double>(longest);
}

std::optional<DictEntry> add_correction(std::vector<DictEntry>& dictionary, const CorrectionPair& pair) {
  auto added = add_corrections(dictionary, {pair});
  if (added.empty()) return std::nullopt;
  return std::move(added.front());
}

std::vector<DictEntry> add_corrections(std::vector<DictEntry>& dictionary, const std::vector<CorrectionPair>& pairs) {
  std::unordered_map<std::string, std::size_t> targets;     // lower-cased `to` -> entries holding it
  std::unordered_map<std::string, std::size_t> first_from;  // lower-cased `from` -> its first entry
  for (std::size_t k = 0; k < dictionary.size(); ++k) {
    ++targets[unicode::to_lower(dictionary[k].to)];
    first_from.try_emplace(unicode::to_lower(dictionary[k].from), k);
  }
  std::vector<DictEntry> added;
  for (const CorrectionPair& pair : pairs) {
    const std::string from = unicode::to_lower(pair.from);
    if (auto target = targets.find(from); target != targets.end() && target->second > 0) continue;
    auto same_from = first_from.find(from);
    if (same_from == first_from.end()) {
      first_from.emplace(from, dictionary.size());
      dictionary.push_back(pair);
    } else {
      DictEntry& entry = dictionary[same_from->second];
      if (entry.to == pair.to) continue;
      --targets[unicode::to_lower(entry.to)];
      entry.to = pair.to;
    }
    ++targets[unicode::to_lower(pair.to)];
    added.push_back(pair);
  }
  return added;
}

}  // namespace dunra
