// The readers of the three list files, and the value form of the lists from pages and services.
// A list they accept is written and read back unchanged.
#include "core/stores.h"
#include "fuzz/fuzz_check.h"

using namespace dunra;

namespace {

template <class Read, class Write>
void round_trip(std::string_view text, Read read, Write write) {
  auto list = read(text);
  if (!list) return;
  auto again = read(write(*list));
  fuzz::check(again && *again == *list, "a list reads back unchanged");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto text = fuzz::text_of(data, size);
  round_trip(text, dictionary_from_text, dictionary_to_json);
  round_trip(text, snippets_from_text, snippets_to_json);
  round_trip(text, history_from_text, history_to_json);
  auto value = nlohmann::json::parse(text, nullptr, false);
  if (!value.is_discarded()) {
    (void)dictionary_from_value(value);
    (void)snippets_from_value(value);
  }
  return 0;
}
