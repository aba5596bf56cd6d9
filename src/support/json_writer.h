#pragma once
// The JSON writers of the program's files and replies. Pretty: every member or element on its
// own line, two blanks of indent per depth, "{}" and "[]" when empty, no final line feed.
// Compact: no blank or line feed outside texts. Both write members in the value's own order
// (ordered_json: insertion order; json: by name), texts in UTF-8 with only the quotation mark,
// the backslash and control characters escaped, and numbers without the C locale.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace dunra {

std::string write_json_pretty(const nlohmann::ordered_json& value);
std::string write_json_pretty(const nlohmann::json& value);
std::string write_json_compact(const nlohmann::ordered_json& value);
std::string write_json_compact(const nlohmann::json& value);

/// The shortest text that reads back as the same double: plain from 1e-5 up to below 1e16
/// ("1.0", "0.00012", "12.25"), else with an exponent ("1e16", "1.5e-7"); "null" when not finite.
std::string format_json_float(double value);

/// `text` as a JSON string; bytes that are not UTF-8 become U+FFFD.
std::string json_quote(std::string_view text);
/// The same, appended to `out`.
void append_json_quoted(std::string& out, std::string_view text);

}  // namespace dunra
