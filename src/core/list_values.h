#pragma once
// The three lists as JSON values with each record's members in field order: what the list
// files, the replies and the synced events hold.
#include <nlohmann/json.hpp>
#include <vector>

#include "core/records.h"

namespace dunra {

nlohmann::ordered_json dictionary_ordered_value(const std::vector<DictEntry>& entries);
nlohmann::ordered_json snippets_ordered_value(const std::vector<Snippet>& snippets);
nlohmann::ordered_json history_ordered_value(const std::vector<HistEntry>& entries);

}  // namespace dunra
