#pragma once
// What the core keeps of a reply to the service's statistics call: the totals the home section
// reads, each in the kind it reads it, never the reply as it came (its nesting and size would go
// into the settings file).
#include <nlohmann/json.hpp>
#include <optional>

namespace dunra {

/// nullopt unless `reply` is an object with a member `total_words`. Otherwise an object with
/// `total_words` (its number, or null when it holds anything else) and `total_dictations` and
/// `total_seconds` where they are numbers; every other member is dropped.
std::optional<nlohmann::json> stats_to_keep(const nlohmann::json& reply);

}  // namespace dunra
