// The readers of the three list files, and the value form of the lists from pages and services.
// A list they accept is written and read back unchanged. The same bytes taken as history entries
// (any id, text bytes and time) give the text the history file holds on disk, which reads back
// as the page's form of the same list does.
#include <fuzzer/FuzzedDataProvider.h>

#include "core/list_values.h"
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

std::vector<HistEntry> entries_of(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider bytes(data, size);
  std::vector<HistEntry> entries;
  while (bytes.remaining_bytes() > 0) {
    HistEntry entry;
    entry.ts = bytes.ConsumeIntegral<std::int64_t>();
    entry.id = bytes.ConsumeRandomLengthString(64);
    entry.text = bytes.ConsumeRandomLengthString();
    entries.push_back(std::move(entry));
  }
  return entries;
}

void history_file_reads_back(const std::vector<HistEntry>& entries) {
  auto from_file = history_from_text(history_file_text(entries));
  fuzz::check(from_file.has_value(), "the history file's text reads back");
  auto from_page_form = history_from_text(history_to_json(entries));
  fuzz::check(from_page_form && *from_file == *from_page_form, "the file holds what the page's form holds");
  fuzz::check(from_file->size() == entries.size(), "every entry reaches the file");
  for (std::size_t k = 0; k < entries.size(); ++k) {
    fuzz::check((*from_file)[k].ts == entries[k].ts, "each time reads back as it was");
  }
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
  history_file_reads_back(entries_of(data, size));
  return 0;
}
