// The dictionary replacement and the snippet expansion as a dictation runs them, one after the
// other. The input's first line is the text; each further line is an entry "from<TAB>to" of
// both lists. Neither step may make more of its text than the growth bound, and each gives what
// the plain form of its rules gives: every entry compared in list order, and one walk over the
// text per snippet that tries the trigger at every character.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <unordered_set>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "pipeline/dictionary_replace.h"
#include "pipeline/snippets_expand.h"
#include "pipeline/text_growth.h"
#include "support/unicode.h"

using namespace dunra;

namespace {

std::filesystem::path data_home;

std::string plain_dictionary(const std::vector<DictEntry>& entries, std::string_view text) {
  std::unordered_set<std::string> targets;
  bool usable = false;
  for (const auto& e : entries) {
    targets.insert(unicode::to_lower(e.to));
    usable = usable || !unicode::trim_white_space(e.from).empty();
  }
  if (!usable) return std::string(text);
  auto replace = [&](std::string_view word) {
    std::string lower = unicode::to_lower(word);
    if (targets.contains(lower)) return std::string(word);
    for (const auto& e : entries) {
      if (!unicode::trim_white_space(e.from).empty() && unicode::to_lower(e.from) == lower) return e.to;
    }
    return std::string(word);
  };
  std::string out, word;
  unicode::for_each_char(text, [&](char32_t c, std::string_view bytes) {
    if (unicode::is_alphanumeric(c)) {
      word += bytes;
      return;
    }
    out += replace(word) + std::string(bytes);
    word.clear();
  });
  out += replace(word);
  return out.size() <= growth_limit(text) ? out : std::string(text);
}

struct Char {
  char32_t folded;
  bool alphanumeric;
  std::string_view bytes;
};

std::vector<Char> chars_of(std::string_view text) {
  std::vector<Char> chars;
  unicode::for_each_char(text, [&](char32_t c, std::string_view bytes) {
    chars.push_back({unicode::fold_char(c), unicode::is_alphanumeric(c), bytes});
  });
  return chars;
}

std::optional<std::string> plain_pass(std::string_view text, std::string_view trigger, std::string_view expansion,
                                      std::size_t limit) {
  const std::vector<Char> t = chars_of(text), p = chars_of(trigger);
  std::string out;
  for (std::size_t k = 0; k < t.size();) {
    bool match = k + p.size() <= t.size() && (k == 0 || !t[k - 1].alphanumeric) &&
                 (k + p.size() == t.size() || !t[k + p.size()].alphanumeric);
    for (std::size_t j = 0; match && j < p.size(); ++j) match = t[k + j].folded == p[j].folded;
    if (match) {
      out += expansion;
      k += p.size();
    } else {
      out += t[k++].bytes;
    }
    if (out.size() > limit) return std::nullopt;
  }
  return out;
}

std::string plain_snippets(std::vector<Snippet> snippets, std::string_view text) {
  std::erase_if(snippets, [](const Snippet& s) { return !is_usable_entry(s); });
  auto chars = [](const Snippet& s) { return chars_of(unicode::trim_white_space(s.trigger)).size(); };
  std::stable_sort(snippets.begin(), snippets.end(), [&](const Snippet& a, const Snippet& b) { return chars(a) > chars(b); });
  std::string current(text);
  for (const auto& s : snippets) {
    auto next = plain_pass(current, unicode::trim_white_space(s.trigger), unicode::trim_white_space(s.expansion),
                           growth_limit(text));
    if (!next) break;
    current = std::move(*next);
  }
  return current;
}

}  // namespace

// A bound reached is logged: the log goes to a folder of this run, not the user's.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  data_home = std::filesystem::temp_directory_path() / ("dunra-fuzz-snippets-" + std::to_string(::getpid()));
  std::filesystem::create_directories(data_home);
  ::setenv("XDG_DATA_HOME", data_home.c_str(), 1);
  std::atexit([] { std::filesystem::remove_all(data_home); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto lines = fuzz::lines_of(fuzz::text_of(data, size));
  std::vector<DictEntry> dictionary;
  std::vector<Snippet> snippets;
  for (std::size_t k = 1; k < lines.size(); ++k) {
    auto tab = std::min(lines[k].find('\t'), lines[k].size());
    std::string from(lines[k].substr(0, tab)), to(lines[k].substr(std::min(tab + 1, lines[k].size())));
    dictionary.push_back({from, to});
    snippets.push_back({from, to});
  }
  const std::string replaced = apply_dictionary(dictionary, lines[0]);
  fuzz::check(replaced.size() <= growth_limit(lines[0]), "the dictionary stays within the growth bound");
  fuzz::check(replaced == plain_dictionary(dictionary, lines[0]), "the dictionary gives what its plain rules give");
  const std::string expanded = expand_snippets(snippets, replaced);
  fuzz::check(expanded.size() <= growth_limit(replaced), "the snippets stay within the growth bound");
  fuzz::check(expanded == plain_snippets(snippets, replaced), "the snippets give what their plain rules give");
  return 0;
}
