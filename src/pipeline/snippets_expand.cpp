#include "pipeline/snippets_expand.h"

#include <algorithm>
#include <optional>

#include "core/log.h"
#include "pipeline/text_growth.h"
#include "support/unicode.h"

namespace dunra {

namespace {

struct Expansion {
  std::vector<char32_t> pattern;  // folded characters of the trimmed trigger
  std::string_view replacement;
};

std::vector<char32_t> folded(std::string_view text) {
  std::vector<char32_t> out;
  unicode::for_each_char(text, [&](char32_t c, std::string_view) { out.push_back(unicode::fold_char(c)); });
  return out;
}

bool alphanumeric_at(std::string_view text, std::size_t pos) {
  std::size_t length = 0;
  return pos < text.size() && unicode::is_alphanumeric(unicode::decode_at(text, pos, length));
}

// Where a whole-word match of `pattern` at byte `pos` ends, and whether its last character is
// alphanumeric; decoded in place, so a pass keeps no copy of the text beside its result.
struct Match {
  std::size_t end;
  bool ends_alphanumeric;
};
std::optional<Match> match_at(std::string_view text, std::size_t pos, const std::vector<char32_t>& pattern) {
  char32_t last = 0;
  for (char32_t wanted : pattern) {
    if (pos >= text.size()) return std::nullopt;
    std::size_t length = 0;
    last = unicode::decode_at(text, pos, length);
    if (unicode::fold_char(last) != wanted) return std::nullopt;
    pos += length;
  }
  if (alphanumeric_at(text, pos)) return std::nullopt;
  return Match{pos, unicode::is_alphanumeric(last)};
}

// The text with every whole-word match replaced; nullopt once the result outgrows `limit`.
std::optional<std::string> expand_one(std::string_view text, const Expansion& e, std::size_t limit) {
  std::string out;
  out.reserve(text.size());
  bool free_before = true;  // the previous character is not alphanumeric
  for (std::size_t pos = 0; pos < text.size();) {
    if (auto match = free_before ? match_at(text, pos, e.pattern) : std::nullopt) {
      out.append(e.replacement);
      pos = match->end;
      free_before = !match->ends_alphanumeric;
    } else {
      std::size_t length = 0;
      free_before = !unicode::is_alphanumeric(unicode::decode_at(text, pos, length));
      out.append(text.substr(pos, length));
      pos += length;
    }
    if (out.size() > limit) return std::nullopt;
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
  const std::size_t limit = growth_limit(text);
  std::string current(text);
  for (const Expansion& e : expansions) {
    auto expanded = expand_one(current, e, limit);
    if (!expanded) {
      append_log("snippets: rozvinutí zastaveno, text by přesáhl " + std::to_string(limit) + " bajtů");
      break;
    }
    current = std::move(*expanded);
  }
  return current;
}

}  // namespace dunra
