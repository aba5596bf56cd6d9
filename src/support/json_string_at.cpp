#include "support/json_string_at.h"

namespace dunra {

std::optional<std::string> string_at(const nlohmann::json& value, const char* pointer) {
  nlohmann::json::json_pointer ptr(pointer);
  if (!value.contains(ptr) || !value.at(ptr).is_string()) return std::nullopt;
  return value.at(ptr).get<std::string>();
}

}  // namespace dunra
