#include "pipeline/snippets_expand.h"

#include <algorithm>
#include <optional>

#include "core/log.h"
#include "pipeline/text_growth.h"
#include "pipeline/trigger_search.h"
#include "support/unicode.h"

namespace dunra {

namespace {

// The text as a pass compares it: each character folded, and whether it is alphanumeric. Made
// once per pass that changes the text, so a match costs no decoding.
struct FoldedText {
  std::u32string chars;
  std::vector<bool> alphanumeric;
};

// A span of a pass's result that a replacement put there: bytes [begin, end) as the pass wrote
// it, characters once the result is folded.
struct Inserted {
  std::size_t begin, end;
};

// `text` folded. The byte spans of `inserted` (in order, not overlapping) become the characters
// they touch: bytes that were invalid alone may form one character with their new neighbours.
FoldedText fold_text(std::string_view text, std::vector<Inserted>& inserted) {
  FoldedText out;
  out.chars.reserve(text.size());
  auto span = inserted.begin();
  bool in_span = false;
  unicode::for_each_char(text, [&](char32_t c, std::string_view bytes) {
    const std::size_t begin = bytes.data() - text.data(), end = begin + bytes.size(), at = out.chars.size();
    while (span != inserted.end()) {
      if (!in_span && span->begin < end) {
        span->begin = at;
        in_span = true;
      } else if (in_span && span->end <= end) {
        span->end = at + 1;
        in_span = false;
        ++span;
      } else {
        break;
      }
    }
    out.chars.push_back(unicode::fold_char(c));
    out.alphanumeric.push_back(unicode::is_alphanumeric(c));
  });
  return out;
}

FoldedText fold_text(std::string_view text) {
  std::vector<Inserted> none;
  return fold_text(text, none);
}

struct Expansion {
  std::u32string pattern;  // folded characters of the trimmed trigger
  std::string_view replacement;
  TriggerSearch::Trigger trigger;
};
struct PassResult {
  std::string text;
  std::vector<Inserted> inserted;
};

// Whole-word matches in the order a left-to-right walk takes them: each one at or after the
// end of the one before, between characters that are not alphanumeric.
std::vector<std::size_t> match_starts(const FoldedText& text, const std::u32string& pattern) {
  std::vector<std::size_t> starts;
  std::size_t free_from = 0;
  for (std::size_t start : occurrences(text.chars, pattern)) {
    std::size_t end = start + pattern.size();
    if (start < free_from) continue;
    if (start > 0 && text.alphanumeric[start - 1]) continue;
    if (end < text.chars.size() && text.alphanumeric[end]) continue;
    starts.push_back(start);
    free_from = end;
  }
  return starts;
}

// The byte where character `count` after the one at byte `pos` begins.
std::size_t skip_chars(std::string_view text, std::size_t pos, std::size_t count) {
  for (; count > 0 && pos < text.size(); --count) {
    std::size_t length = 0;
    unicode::decode_at(text, pos, length);
    pos += length;
  }
  return pos;
}

// The text with every whole-word match replaced; nullopt once the result outgrows `limit`.
std::optional<PassResult> expand_one(std::string_view text, const FoldedText& folded, const Expansion& e,
                                     std::size_t limit) {
  PassResult out;
  std::size_t byte = 0, at = 0;  // where the copying stands, in bytes and characters of `text`
  for (std::size_t start : match_starts(folded, e.pattern)) {
    std::size_t start_byte = skip_chars(text, byte, start - at);
    out.text.append(text.substr(byte, start_byte - byte));
    out.inserted.push_back({out.text.size(), out.text.size() + e.replacement.size()});
    out.text.append(e.replacement);
    at = start + e.pattern.size();
    byte = skip_chars(text, start_byte, e.pattern.size());
    if (out.text.size() > limit) return std::nullopt;
  }
  out.text.append(text.substr(byte));
  if (out.text.size() > limit) return std::nullopt;
  return out;
}

// A trigger can newly occur only where it overlaps an inserted text: the search walks each
// insertion with `reach` characters of context on both sides (the longest trigger still to come).
void mark_around(TriggerSearch& search, const FoldedText& text, const std::vector<Inserted>& inserted,
                 std::size_t reach) {
  for (std::size_t k = 0; k < inserted.size();) {
    std::size_t begin = inserted[k].begin - std::min(inserted[k].begin, reach);
    std::size_t end = std::min(inserted[k].end + reach, text.chars.size());
    // Windows that meet are walked as one, so no occurrence across their seam is missed.
    while (++k < inserted.size() && inserted[k].begin - std::min(inserted[k].begin, reach) <= end) {
      end = std::min(inserted[k].end + reach, text.chars.size());
    }
    search.mark_occurring(std::u32string_view(text.chars).substr(begin, end - begin));
  }
}

std::u32string folded(std::string_view text) { return fold_text(text).chars; }

}  // namespace

bool is_usable_entry(const Snippet& snippet) {
  return !unicode::trim_white_space(snippet.trigger).empty() && !unicode::trim_white_space(snippet.expansion).empty();
}

std::string expand_snippets(const std::vector<Snippet>& snippets, std::string_view text) {
  TriggerSearch search;
  std::vector<Expansion> expansions;
  for (const Snippet& s : snippets) {
    if (!is_usable_entry(s)) continue;
    std::u32string pattern = folded(unicode::trim_white_space(s.trigger));
    std::string_view replacement = unicode::trim_white_space(s.expansion);
    TriggerSearch::Trigger trigger = search.add(pattern);
    expansions.push_back({std::move(pattern), replacement, trigger});
  }
  if (expansions.empty()) return std::string(text);
  std::stable_sort(expansions.begin(), expansions.end(),
                   [](const Expansion& a, const Expansion& b) { return a.pattern.size() > b.pattern.size(); });
  const std::size_t limit = growth_limit(text);
  std::string current(text);
  FoldedText current_folded = fold_text(current);
  // One walk finds every trigger the text holds; a snippet whose trigger is nowhere in the
  // current text would leave it as it is, and is passed over.
  search.mark_occurring(current_folded.chars);
  for (std::size_t k = 0; k < expansions.size(); ++k) {
    const Expansion& e = expansions[k];
    if (!search.occurred(e.trigger)) continue;
    auto pass = expand_one(current, current_folded, e, limit);
    if (!pass) {
      append_log("snippets: rozvinutí zastaveno, text by přesáhl " + std::to_string(limit) + " bajtů");
      break;
    }
    if (pass->inserted.empty()) continue;
    current = std::move(pass->text);
    current_folded = fold_text(current, pass->inserted);
    if (k + 1 < expansions.size()) {
      mark_around(search, current_folded, pass->inserted, expansions[k + 1].pattern.size() - 1);
    }
  }
  return current;
}

}  // namespace dunra
