#include "pipeline/dictionary_replace.h"

#include <optional>

#include "core/log.h"
#include "pipeline/text_growth.h"
#include "support/unicode.h"

namespace dunra {

std::string lookup_dictionary_word(std::string_view word, const DictionaryKeys& usable,
                                   const std::unordered_set<std::string>& targets) {
  std::string lower = unicode::to_lower(word);
  if (targets.contains(lower)) return std::string(word);
  auto entry = usable.find(lower);
  return entry != usable.end() ? entry->second : std::string(word);
}

std::string apply_dictionary(const std::vector<DictEntry>& entries, std::string_view text) {
  std::unordered_set<std::string> targets;
  DictionaryKeys usable;
  for (const DictEntry& e : entries) {
    targets.insert(unicode::to_lower(e.to));
    // try_emplace keeps the key's first entry: the first in the list wins.
    if (!unicode::trim_white_space(e.from).empty()) usable.try_emplace(unicode::to_lower(e.from), e.to);
  }
  if (usable.empty()) return std::string(text);

  const std::size_t limit = growth_limit(text);
  std::string out;
  out.reserve(text.size());
  std::optional<std::size_t> word_start;  // byte where the word being read began
  auto end_word = [&](std::size_t end) {
    if (word_start) out += lookup_dictionary_word(text.substr(*word_start, end - *word_start), usable, targets);
    word_start.reset();
  };
  for (std::size_t pos = 0; pos < text.size() && out.size() <= limit;) {
    std::size_t length = 0;
    if (unicode::is_alphanumeric(unicode::decode_at(text, pos, length))) {
      if (!word_start) word_start = pos;
    } else {
      end_word(pos);
      out.append(text.substr(pos, length));
    }
    pos += length;
  }
  end_word(text.size());
  if (out.size() <= limit) return out;
  append_log("dictionary: nahrazení zastaveno, text by přesáhl " + std::to_string(limit) + " bajtů");
  return std::string(text);
}

}  // namespace dunra
