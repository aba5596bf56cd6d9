#include "support/json_record.h"

#include <limits>

namespace dunra {

ReadError invalid_type(const JsonNode& node, std::string_view expected) {
  return {fmt::format("invalid type: {}, expected {}", describe_json_value(node.value), expected), node.place};
}

ReadResult<std::string> read_text(const JsonNode& node) {
  if (!node.value.is_string()) return std::unexpected(invalid_type(node, "a string"));
  return node.value.get<std::string>();
}

ReadResult<bool> read_flag(const JsonNode& node) {
  if (!node.value.is_boolean()) return std::unexpected(invalid_type(node, "a boolean"));
  return node.value.get<bool>();
}

ReadResult<double> read_number(const JsonNode& node) {
  if (!node.value.is_number()) return std::unexpected(invalid_type(node, "f64"));
  return node.value.get<double>();
}

ReadResult<std::int64_t> read_i64(const JsonNode& node) {
  if (node.value.is_number_unsigned()) {
    auto value = node.value.get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::unexpected(ReadError{fmt::format("invalid value: integer `{}`, expected i64", value), node.place});
    }
    return static_cast<std::int64_t>(value);
  }
  if (!node.value.is_number_integer()) return std::unexpected(invalid_type(node, "i64"));
  return node.value.get<std::int64_t>();
}

ReadResult<nlohmann::json> read_any(const JsonNode& node) { return node_to_value(node); }

}  // namespace dunra
