#pragma once
// Reading records with declared fields from a JsonNode. A record is an object whose members are
// its fields (other names skipped, a field named twice refused, required fields checked after
// the object in field order) or an array of its fields' values in field order (absent trailing
// values take their defaults). Every problem text names what was found and what was expected,
// and carries the place when the node came from a text.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "support/json_reader.h"

namespace dunra {

struct ReadError {
  std::string text;
  std::optional<JsonPlace> place;
  /// The text, followed by the place when there is one.
  std::string message() const { return place ? text + place_suffix(*place) : text; }
};

template <class T>
using ReadResult = std::expected<T, ReadError>;

/// "invalid type: {what the node is}, expected {expected}" at the node.
ReadError invalid_type(const JsonNode& node, std::string_view expected);

ReadResult<std::string> read_text(const JsonNode& node);     // a JSON string
ReadResult<bool> read_flag(const JsonNode& node);            // true or false
ReadResult<double> read_number(const JsonNode& node);        // any JSON number
ReadResult<std::int64_t> read_i64(const JsonNode& node);     // an integer in the signed 64-bit range
ReadResult<nlohmann::json> read_any(const JsonNode& node);   // any value

inline ReadResult<std::string> read_field(const JsonNode& n, std::string*) { return read_text(n); }
inline ReadResult<bool> read_field(const JsonNode& n, bool*) { return read_flag(n); }
inline ReadResult<double> read_field(const JsonNode& n, double*) { return read_number(n); }
inline ReadResult<std::int64_t> read_field(const JsonNode& n, std::int64_t*) { return read_i64(n); }
inline ReadResult<nlohmann::json> read_field(const JsonNode& n, nlohmann::json*) { return read_any(n); }

template <class R>
struct RecordField {
  std::string_view name;
  bool required;
  std::function<std::optional<ReadError>(const JsonNode&, R&)> read;
};

/// A field stored in `member`, read by `reader` (by default the reader of the member's kind).
template <class R, class M, class Reader>
RecordField<R> field(std::string_view name, M R::*member, bool required, Reader reader) {
  return {name, required, [member, reader](const JsonNode& node, R& record) -> std::optional<ReadError> {
            auto value = reader(node);
            if (!value) return value.error();
            record.*member = std::move(*value);
            return std::nullopt;
          }};
}

template <class R, class M>
RecordField<R> field(std::string_view name, M R::*member, bool required = false) {
  return field(name, member, required, [](const JsonNode& node) { return read_field(node, static_cast<M*>(nullptr)); });
}

/// Reads the record called `name` ("Config" gives "struct Config") over the defaults in `record`.
template <class R>
ReadResult<R> read_record(const JsonNode& node, std::string_view name, std::span<const RecordField<R>> fields, R record) {
  auto expected = fmt::format("struct {}", name);
  std::vector<bool> seen(fields.size(), false);
  auto find = [&](std::string_view key) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].name == key) return i;
    }
    return std::nullopt;
  };

  if (node.is_object()) {
    for (const auto& member : node.members) {
      auto i = find(member.name);
      if (!i) continue;
      if (seen[*i]) return std::unexpected(ReadError{fmt::format("duplicate field `{}`", member.name), member.place});
      seen[*i] = true;
      if (auto problem = fields[*i].read(member.value, record)) return std::unexpected(*problem);
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].required && !seen[i]) {
        return std::unexpected(ReadError{fmt::format("missing field `{}`", fields[i].name), node.end});
      }
    }
    return record;
  }

  if (node.is_array()) {
    auto wrong_length = [&] {
      return ReadError{fmt::format("invalid length {}, expected {} with {} elements", node.elements.size(), expected,
                                   fields.size()),
                       node.end};
    };
    if (node.elements.size() > fields.size()) return std::unexpected(wrong_length());
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i >= node.elements.size()) {
        if (fields[i].required) return std::unexpected(wrong_length());
        continue;
      }
      if (auto problem = fields[i].read(node.elements[i], record)) return std::unexpected(*problem);
    }
    return record;
  }

  return std::unexpected(invalid_type(node, expected));
}

/// Reads a JSON array of records with `read_one`; one bad record refuses the whole list.
template <class R, class ReadOne>
ReadResult<std::vector<R>> read_list(const JsonNode& node, ReadOne read_one) {
  if (!node.is_array()) return std::unexpected(invalid_type(node, "a sequence"));
  std::vector<R> list;
  list.reserve(node.elements.size());
  for (const auto& element : node.elements) {
    ReadResult<R> one = read_one(element);
    if (!one) return std::unexpected(one.error());
    list.push_back(std::move(*one));
  }
  return list;
}

}  // namespace dunra
