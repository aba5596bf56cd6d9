// The dictionary's terms as the recognition's prompt and the cleanup's names. Each input line is
// one entry's `to`. Both texts are the sorted unique terms joined by ", ", as many whole ones
// from the first as fit their limit (the prompt's counted percent-encoded): never over it, never
// a term cut, and valid UTF-8 when every term was.
#include "core/text_helpers.h"
#include "fuzz/fuzz_check.h"
#include "pipeline/dictionary_terms.h"
#include "support/unicode.h"

using namespace dunra;

namespace {

// The longest join of the first terms whose size, as `size_of` counts it, stays within `limit`.
template <class SizeOf>
void check_whole_terms(const std::string& joined, const std::vector<std::string>& terms, std::size_t limit,
                       SizeOf size_of) {
  fuzz::check(size_of(joined) <= limit, "the terms stay within their limit");
  std::string expected;
  std::size_t expected_size = 0;  // both counts grow by the parts added
  for (const auto& term : terms) {
    std::size_t more = size_of(term) + (expected.empty() ? 0 : size_of(", "));
    if (expected_size + more > limit) break;
    expected += expected.empty() ? term : ", " + term;
    expected_size += more;
  }
  fuzz::check(joined == expected, "as many whole terms as fit, in their order");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<DictEntry> dictionary;
  std::vector<std::string> targets;
  bool all_utf8 = true;
  for (std::string_view line : fuzz::lines_of(fuzz::text_of(data, size))) {
    dictionary.push_back({"", std::string(line)});
    targets.emplace_back(line);
    all_utf8 = all_utf8 && unicode::lossy_utf8(line) == line;
  }
  const std::vector<std::string> terms = unique_terms(targets);
  const std::string prompt = upload_prompt(dictionary), names = cleanup_names(dictionary);
  check_whole_terms(prompt, terms, kUploadPromptLimit, [](std::string_view t) { return percent_encode(t).size(); });
  check_whole_terms(names, terms, kCleanupNamesLimit, [](std::string_view t) { return t.size(); });
  if (all_utf8) fuzz::check(unicode::lossy_utf8(prompt) == prompt && unicode::lossy_utf8(names) == names, "valid UTF-8 stays valid");
  return 0;
}
