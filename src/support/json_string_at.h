#pragma once
// Reading one text out of a service's JSON reply.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace dunra {

/// The string at the JSON pointer `pointer` (for instance "/error/message"), or nullopt when
/// nothing stands there or it is not a string.
std::optional<std::string> string_at(const nlohmann::json& value, const char* pointer);

}  // namespace dunra
