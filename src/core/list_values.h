#pragma once
// The three lists as JSON values with each record's members in field order: what the list
// files, the replies and the synced events hold.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/records.h"

namespace dunra {

nlohmann::ordered_json dictionary_ordered_value(const std::vector<DictEntry>& entries);
nlohmann::ordered_json snippets_ordered_value(const std::vector<Snippet>& snippets);
/// The history file's text: write_json_pretty of the list's value, written straight from the
/// entries, as a dictation stages the whole list before its paste.
std::string history_file_text(const std::vector<HistEntry>& entries);

}  // namespace dunra
