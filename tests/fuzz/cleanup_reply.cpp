// The language model's reply as the cleanup takes it. The input's first line is the transcript,
// the rest the reply. What comes back is the transcript or a part of the reply (its bytes in the
// reply's order), no longer in words than the cleanup allows, and valid UTF-8 when both were.
#include "fuzz/fuzz_check.h"
#include "pipeline/cleanup_prompt.h"
#include "support/unicode.h"

using namespace dunra;

namespace {

bool is_subsequence(std::string_view part, std::string_view whole) {
  std::size_t at = 0;
  for (char c : whole) {
    if (at < part.size() && part[at] == c) ++at;
  }
  return at == part.size();
}

bool is_utf8(std::string_view text) { return unicode::lossy_utf8(text) == text; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::text_of(data, size);
  const std::size_t newline = std::min(input.find('\n'), input.size());
  const std::string transcript(input.substr(0, newline));
  const std::string_view reply = input.substr(std::min(newline + 1, input.size()));

  const std::string result = sanitize_cleanup_output(reply, transcript);
  if (result == transcript) return 0;
  fuzz::check(!unicode::trim_white_space(result).empty(), "an empty answer gives the transcript");
  fuzz::check(is_subsequence(result, reply), "the result is the transcript or part of the reply");
  const std::size_t words = unicode::split_words(transcript).size();
  if (words > 2) {
    fuzz::check(unicode::split_words(result).size() <= 2 * words + 5, "the reply is not far longer than the dictation");
  }
  if (is_utf8(transcript) && is_utf8(reply)) fuzz::check(is_utf8(result), "valid UTF-8 stays valid");
  return 0;
}
