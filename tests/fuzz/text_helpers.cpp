// The text and Unicode helpers on any bytes: trims are parts of the text, the character view
// gives the text back, words advance and stay inside it, and the lossy, lower-cased and folded
// forms are valid UTF-8.
#include <vector>

#include "core/text_helpers.h"
#include "fuzz/fuzz_check.h"
#include "pipeline/text_chars.h"
#include "support/unicode.h"

using namespace dunra;

namespace {

bool valid_utf8(std::string_view text) { return unicode::lossy_utf8(text) == text; }

bool inside(std::string_view part, std::string_view text) {
  return part.empty() || (part.data() >= text.data() && part.data() + part.size() <= text.data() + text.size());
}

void check_words(std::string_view text) {
  std::size_t pos = 0;
  for (auto word = unicode::next_word(text, pos); !word.empty(); word = unicode::next_word(text, pos)) {
    fuzz::check(inside(word, text) && pos <= text.size(), "a word lies inside the text");
  }
  std::size_t last = 0;
  pos = 0;
  while (auto word = next_clean_word(text, pos)) {
    fuzz::check(pos > last && !word->empty(), "the clean words advance");
    last = pos;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto text = fuzz::text_of(data, size);
  const std::string lossy = unicode::lossy_utf8(text);
  fuzz::check(valid_utf8(lossy) && lossy.size() <= 3 * text.size(), "the lossy form is valid and within 3x");
  if (valid_utf8(text)) fuzz::check(lossy == text, "valid text stays as it is");

  for (auto trimmed : {unicode::trim_white_space(text), unicode::trim_non_alphanumeric(text)}) {
    fuzz::check(inside(trimmed, text), "a trim is a part of the text");
  }
  std::string joined;
  for (const TextChar& ch : split_chars(text)) {
    fuzz::check(!ch.bytes.empty() && (ch.code == U'\uFFFD' || ch.bytes.size() > 1 || ch.code < 0x80),
                "each character has its bytes");
    joined += ch.bytes;
  }
  fuzz::check(joined == text, "the characters give the text back");
  check_words(text);

  const std::string valid = lossy;
  for (const std::string& derived : {unicode::to_lower(valid), fold_diacritics(valid), percent_encode(text)}) {
    fuzz::check(valid_utf8(derived), "a derived text is valid UTF-8");
  }
  (void)starts_with_word(valid, valid.substr(0, valid.size() / 2));
  (void)join_unique_terms(std::vector<std::string>{std::string(text), valid, " "});
  return 0;
}
