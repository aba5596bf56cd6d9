#include "support/json_writer.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <iterator>

namespace dunra {
namespace {

// Length of the well-formed UTF-8 sequence at the start of `s`, 0 when it is not one.
std::size_t utf8_sequence_length(std::string_view s) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char lead = byte(0);
  std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                     : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  if (length == 0 || length > s.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
  }
  // Overlong forms, surrogates and values above U+10FFFF.
  if (lead == 0xE0 && byte(1) < 0xA0) return 0;
  if (lead == 0xED && byte(1) > 0x9F) return 0;
  if (lead == 0xF0 && byte(1) < 0x90) return 0;
  if (lead == 0xF4 && byte(1) > 0x8F) return 0;
  return length;
}

bool needs_escape_or_check(char c) {
  auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte >= 0x80 || c == '"' || c == '\\';
}

void append_escaped(std::string& out, char c) {
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\f': out += "\\f"; return;
    case '\r': out += "\\r"; return;
    default:
      if (static_cast<unsigned char>(c) < 0x20) fmt::format_to(std::back_inserter(out), "\\u{:04x}", static_cast<unsigned>(c));
      else out += c;
  }
}

}  // namespace

// Runs of plain ASCII go over whole; every other byte is escaped or checked as UTF-8.
void append_json_quoted(std::string& out, std::string_view text) {
  out += '"';
  while (!text.empty()) {
    std::size_t plain = 0;
    while (plain < text.size() && !needs_escape_or_check(text[plain])) ++plain;
    out.append(text.substr(0, plain));
    text.remove_prefix(plain);
    if (text.empty()) break;
    std::size_t length = utf8_sequence_length(text);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      text.remove_prefix(1);
    } else if (length == 1) {
      append_escaped(out, text.front());
      text.remove_prefix(1);
    } else {
      out += text.substr(0, length);
      text.remove_prefix(length);
    }
  }
  out += '"';
}

namespace {

template <class Json>
class Writer {
 public:
  explicit Writer(bool pretty) : pretty_(pretty) {}

  std::string write(const Json& value) {
    value_(value, 0);
    return std::move(out_);
  }

 private:
  void value_(const Json& value, int depth) {
    switch (value.type()) {
      case nlohmann::json::value_t::object: container(value, depth, '{', '}'); break;
      case nlohmann::json::value_t::array: container(value, depth, '[', ']'); break;
      case nlohmann::json::value_t::string: append_json_quoted(out_, value.template get_ref<const std::string&>()); break;
      case nlohmann::json::value_t::boolean: out_ += value.template get<bool>() ? "true" : "false"; break;
      case nlohmann::json::value_t::number_integer: fmt::format_to(std::back_inserter(out_), "{}", value.template get<std::int64_t>()); break;
      case nlohmann::json::value_t::number_unsigned: fmt::format_to(std::back_inserter(out_), "{}", value.template get<std::uint64_t>()); break;
      case nlohmann::json::value_t::number_float: out_ += format_json_float(value.template get<double>()); break;
      default: out_ += "null"; break;
    }
  }

  void container(const Json& value, int depth, char open, char close) {
    out_ += open;
    bool first = true;
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (!first) out_ += ',';
      first = false;
      line_break(depth + 1);
      if (value.is_object()) {
        append_json_quoted(out_, it.key());
        out_ += pretty_ ? ": " : ":";
      }
      value_(it.value(), depth + 1);
    }
    if (!first) line_break(depth);
    out_ += close;
  }

  void line_break(int depth) {
    if (!pretty_) return;
    out_ += '\n';
    out_.append(static_cast<std::size_t>(depth) * 2, ' ');
  }

  bool pretty_;
  std::string out_;
};

}  // namespace

std::string write_json_pretty(const nlohmann::ordered_json& value) { return Writer<nlohmann::ordered_json>(true).write(value); }
std::string write_json_pretty(const nlohmann::json& value) { return Writer<nlohmann::json>(true).write(value); }
std::string write_json_compact(const nlohmann::ordered_json& value) { return Writer<nlohmann::ordered_json>(false).write(value); }
std::string write_json_compact(const nlohmann::json& value) { return Writer<nlohmann::json>(false).write(value); }

std::string format_json_float(double value) {
  if (!std::isfinite(value)) return "null";
  if (value == 0) return "0.0";  // negative zero too
  std::string sign = std::signbit(value) ? "-" : "";
  // Shortest round-trip digits in the form "d.ddde±x", then placed by the decimal exponent.
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
  std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));
  auto e_at = scientific.find('e');
  std::string digits(scientific.substr(0, e_at));
  if (digits.size() > 1) digits.erase(1, 1);  // the decimal point
  int exponent = 0;
  auto exponent_text = scientific.substr(e_at + 1);
  if (exponent_text.starts_with('+')) exponent_text.remove_prefix(1);
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

  int count = static_cast<int>(digits.size());
  if (exponent < -5 || exponent > 15) {
    std::string mantissa = count > 1 ? digits.substr(0, 1) + "." + digits.substr(1) : digits;
    return fmt::format("{}{}e{}", sign, mantissa, exponent);
  }
  if (exponent >= count - 1) return sign + digits + std::string(static_cast<std::size_t>(exponent + 1 - count), '0') + ".0";
  if (exponent >= 0) return sign + digits.substr(0, exponent + 1) + "." + digits.substr(exponent + 1);
  return sign + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
}

std::string json_quote(std::string_view text) {
  std::string out;
  append_json_quoted(out, text);
  return out;
}

}  // namespace dunra
