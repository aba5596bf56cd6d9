#pragma once
// The strict JSON reader. Unlike nlohmann::json::parse it keeps every member of an object in
// text order, repeated names included, and where each value stands in the text, so that record
// readers can report the first problem they meet, with its place. It refuses a byte-order mark,
// invalid UTF-8, nesting deeper than 128 levels and anything but white space after the value.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/result.h"

namespace dunra {

/// A place in a JSON text: line and column (both from 1; columns count bytes).
struct JsonPlace {
  std::size_t line = 1;
  std::size_t column = 0;
  bool operator==(const JsonPlace&) const = default;
};

/// " at line L column C", the suffix of every message about a JSON text.
std::string place_suffix(const JsonPlace& place);

struct JsonMember;

/// A JSON value as the reader found it. Values that did not come from a text have no places.
struct JsonNode {
  nlohmann::json value;              // a scalar's value; an empty array or object for a container
  std::vector<JsonNode> elements;    // an array's elements
  std::vector<JsonMember> members;   // an object's members in text order, repeated names included
  std::optional<JsonPlace> place;    // a scalar's last byte, a container's opening bracket
  std::optional<JsonPlace> end;      // a container's closing bracket

  bool is_array() const { return value.is_array(); }
  bool is_object() const { return value.is_object(); }
};

struct JsonMember {
  std::string name;
  std::optional<JsonPlace> place;  // the name's closing quotation mark
  JsonNode value;
};

/// Reads one JSON value from `text`. The error is the problem and its place, for instance
/// "trailing characters at line 3 column 2" or "recursion limit exceeded at line 1 column 129".
Result<JsonNode> read_json_tree(std::string_view text);

/// Reads one JSON value and also refuses a repeated member name ("duplicate field `x` at ...").
Result<nlohmann::json> read_json(std::string_view text);

/// Reads one JSON value as read_json_tree does; of repeated member names the last one counts.
/// For the replies of outside services.
Result<nlohmann::json> read_json_value(std::string_view text);

/// The node of an already parsed value: members in the value's order (by name), no places.
/// Nesting deeper than the reader's 128 levels is refused ("recursion limit exceeded").
Result<JsonNode> node_from_value(const nlohmann::json& value);

/// The plain value of a node; of repeated member names the last one counts.
nlohmann::json node_to_value(const JsonNode& node);

/// What a value is, as problem texts name it: "null", "boolean `true`", "integer `3`",
/// "floating point `0.5`", "string \"x\"", "sequence", "map".
std::string describe_json_value(const nlohmann::json& value);

}  // namespace dunra
