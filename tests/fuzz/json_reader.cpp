// The strict JSON reader on any bytes: it returns a value or an error, never throws, crashes or
// recurses without bound, and what it accepts the writer writes back to the same value.
#include "fuzz/fuzz_check.h"
#include "support/json_reader.h"
#include "support/json_writer.h"

using namespace dunra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto text = fuzz::text_of(data, size);
  (void)read_json(text);
  auto value = read_json_value(text);
  if (!value) return 0;
  auto again = read_json_value(write_json_compact(*value));
  fuzz::check(again && *again == *value, "compact form reads back as the same value");
  auto pretty = read_json_value(write_json_pretty(*value));
  fuzz::check(pretty && *pretty == *value, "pretty form reads back as the same value");
  fuzz::check(node_from_value(*value).has_value(), "an accepted value is within the nesting bound");
  return 0;
}
