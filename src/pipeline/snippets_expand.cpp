#include "pipeline/snippets_expand.h"

#include <algorithm>

#include "pipeline/text_chars.h"
#include "support/unicode.h"

namespace dunra {

namespace {

struct Expansion {
  std::vector<char32_t> pattern;  // folded characters of the trimmed trigger
  std::string_view replacement;
};

std::vector<char32_t> folded(std::string_view text) {
  std::vector<char32_t> out;
  for (const TextChar& ch : split_chars(text)) out.push_back(unicode::fold_char(ch.code));
  return out;
}


std::string expand_one(std::string_view text, const Expansion& e) {
  const auto chars = split_chars(text);
  const std::size_t p = e.pattern.size();
  if (chars.size() < p) return std::string(text);
  std::vector<char32_t> folds;
  folds.reserve(chars.size());
  for (const TextChar& ch : chars) folds.push_back(unicode::fold_char(ch.code));
  std::string out;
  out.reserve(text.size());
  for (std::size_t k = 0; k < chars.size();) {
    bool free_before = k == 0 || !unicode::is_alphanumeric(chars[k - 1].code);
    if (free_before && k + p <= chars.size() && std::equal(e.pattern.begin(), e.pattern.end(), folds.begin() + k) &&
        (k + p == chars.size() || !unicode::is_alphanumeric(chars[k + p].code))) {
      out.append(e.replacement);
      k += p;
    } else {
      out.append(chars[k].bytes);
      ++k;
    }
  }
  return out;
}

}  // namespace

bool is_usable_entry(const Snippet& snippet) {
  return !unicode::trim_white_space(snippet.trigger).empty() && !unicode::trim_white_space(snippet.expansion).empty();
}

std::string expand_snippets(const std::vector<Snippet>& snippets, std::string_view text) {
  std::vector<Expansion> expansions;
  for (const Snippet& s : snippets) {
    if (is_usable_entry(s)) expansions.push_back({folded(unicode::trim_white_space(s.trigger)), unicode::trim_white_space(s.expansion)});
  }
  if (expansions.empty()) return std::string(text);
  std::stable_sort(expansions.begin(), expansions.end(),
                   [](const Expansion& a, const Expansion& b) { return a.pattern.size() > b.pattern.size(); });
  std::string current(text);
  for (const Expansion& e : expansions) current = expand_one(current, e);
  return current;
}

}  // namespace dunra
