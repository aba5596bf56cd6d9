// Correction learning on a dictated text and its corrected form (the input's two halves at the
// first NUL, or the input against itself with its middle byte changed). Every kept pair is a
// candidate of one real word's length on each side, and the dictionary never holds a repeat.
#include <algorithm>

#include "fuzz/fuzz_check.h"
#include "pipeline/correction_learning.h"
#include "support/unicode.h"

using namespace dunra;

namespace {

std::size_t char_count(std::string_view text) {
  std::size_t count = 0;
  unicode::for_each_char(text, [&](char32_t, std::string_view) { ++count; });
  return count;
}

void learn(std::string_view dictated, std::string_view corrected) {
  if (!fits_learning_tables(dictated, corrected)) return;
  const auto candidates = diff_words(dictated, corrected);
  for (const auto& pair : candidates) {
    fuzz::check(unicode::to_lower(pair.from) != unicode::to_lower(pair.to), "a candidate changes more than case");
  }
  const auto kept = filter_word_corrections(candidates, dictated, corrected);
  for (const auto& pair : kept) {
    fuzz::check(std::ranges::find(candidates, pair) != candidates.end(), "a kept pair is a candidate");
    for (auto word : {pair.from, pair.to}) {
      std::size_t chars = char_count(word);
      fuzz::check(chars > 1 && chars <= MAX_CORRECTION_CHARS, "a kept pair has words of a real word's length");
    }
  }
  std::vector<DictEntry> dictionary;
  (void)add_corrections(dictionary, kept);
  for (std::size_t i = 0; i < dictionary.size(); ++i) {
    for (std::size_t j = i + 1; j < dictionary.size(); ++j) {
      fuzz::check(unicode::to_lower(dictionary[i].from) != unicode::to_lower(dictionary[j].from),
                  "the dictionary holds each word once");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto text = fuzz::text_of(data, size);
  if (auto nul = text.find('\0'); nul != std::string_view::npos) {
    learn(text.substr(0, nul), text.substr(nul + 1));
  } else if (!text.empty()) {
    std::string changed(text);
    changed[changed.size() / 2] ^= 0x01;
    learn(text, changed);
  }
  return 0;
}
