// The live service's replies, one a line, as a session reads them one after the other, and the
// text it assembles from their tokens: always valid UTF-8, and never more than the lossy
// decoding can make of the bytes received (three bytes for each invalid byte).
#include "fuzz/fuzz_check.h"
#include "pipeline/soniox_messages.h"
#include "support/unicode.h"

using namespace dunra;

namespace {

bool valid_utf8(std::string_view text) { return unicode::lossy_utf8(text) == text; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string final_text, partial;
  std::size_t received = 0;
  for (auto line : fuzz::lines_of(fuzz::text_of(data, size))) {
    received += line.size();
    auto reply = read_soniox_response(line);
    if (!reply) continue;
    if (reply->error_code) {
      auto error = soniox_error_text(*reply->error_code, reply->error_message.value_or(""));
      fuzz::check(error.starts_with("ASRCODE:"), "an error reply gives a classed error");
      break;
    }
    partial = take_tokens(*reply, final_text);
    fuzz::check(valid_utf8(final_text) && valid_utf8(partial), "the live text is valid UTF-8");
    fuzz::check(final_text.size() + partial.size() <= 3 * received, "the live text stays within 3x the bytes received");
    if (reply->finished) break;
  }
  return 0;
}
