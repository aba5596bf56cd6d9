// The records of the three lists in JSON: their readers by the record rules and their forms.
#include <fmt/format.h>

#include <array>
#include <iterator>

#include "core/list_values.h"
#include "core/stores.h"
#include "support/json_reader.h"
#include "support/json_record.h"
#include "support/json_writer.h"

namespace dunra {
namespace {

ReadResult<DictEntry> read_dict_entry(const JsonNode& node) {
  static const std::array<RecordField<DictEntry>, 2> fields{
      field("from", &DictEntry::from),
      field("to", &DictEntry::to, true),
  };
  return read_record<DictEntry>(node, "DictEntry", fields, DictEntry{});
}

ReadResult<Snippet> read_snippet(const JsonNode& node) {
  static const std::array<RecordField<Snippet>, 2> fields{
      field("trigger", &Snippet::trigger, true),
      field("expansion", &Snippet::expansion, true),
  };
  return read_record<Snippet>(node, "Snippet", fields, Snippet{});
}

ReadResult<HistEntry> read_hist_entry(const JsonNode& node) {
  static const std::array<RecordField<HistEntry>, 3> fields{
      field("id", &HistEntry::id),
      field("text", &HistEntry::text, true),
      field("ts", &HistEntry::ts, true),
  };
  return read_record<HistEntry>(node, "HistEntry", fields, HistEntry{});
}

template <class R, class ReadOne>
Result<std::vector<R>> list_from_node(const JsonNode& node, ReadOne read_one) {
  auto list = read_list<R>(node, read_one);
  if (!list) return fail(list.error().message());
  return std::move(*list);
}

template <class R, class ReadOne>
Result<std::vector<R>> list_from_value(const nlohmann::json& value, ReadOne read_one) {
  auto node = node_from_value(value);
  if (!node) return fail(node.error());
  return list_from_node<R>(*node, read_one);
}

template <class R, class ReadOne>
Result<std::vector<R>> list_from_text(std::string_view text, ReadOne read_one) {
  auto tree = read_json_tree(text);
  if (!tree) return fail(tree.error());
  return list_from_node<R>(*tree, read_one);
}

// Records in field order (the files, the replies and the events). Members are added one by one:
// the initializer-list form builds and copies a pair array for each member.
nlohmann::ordered_json ordered(const DictEntry& e) {
  nlohmann::ordered_json object(nlohmann::ordered_json::value_t::object);
  object.emplace("from", e.from);
  object.emplace("to", e.to);
  return object;
}
nlohmann::ordered_json ordered(const Snippet& s) {
  nlohmann::ordered_json object(nlohmann::ordered_json::value_t::object);
  object.emplace("trigger", s.trigger);
  object.emplace("expansion", s.expansion);
  return object;
}
nlohmann::ordered_json ordered(const HistEntry& h) {
  nlohmann::ordered_json object(nlohmann::ordered_json::value_t::object);
  object.emplace("id", h.id);
  object.emplace("text", h.text);
  object.emplace("ts", h.ts);
  return object;
}

template <class R>
nlohmann::ordered_json ordered_list(const std::vector<R>& list) {
  auto array = nlohmann::ordered_json::array();
  array.get_ref<nlohmann::ordered_json::array_t&>().reserve(list.size());
  for (const auto& record : list) array.push_back(ordered(record));
  return array;
}

}  // namespace

nlohmann::ordered_json dictionary_ordered_value(const std::vector<DictEntry>& entries) { return ordered_list(entries); }
nlohmann::ordered_json snippets_ordered_value(const std::vector<Snippet>& snippets) { return ordered_list(snippets); }

std::string history_file_text(const std::vector<HistEntry>& entries) {
  if (entries.empty()) return "[]";
  std::string out;
  out.reserve(entries.size() * 96);
  out += '[';
  for (const auto& h : entries) {
    out += out.size() == 1 ? "\n  {\n    \"id\": " : ",\n  {\n    \"id\": ";
    append_json_quoted(out, h.id);
    out += ",\n    \"text\": ";
    append_json_quoted(out, h.text);
    fmt::format_to(std::back_inserter(out), ",\n    \"ts\": {}\n  }}", h.ts);
  }
  out += "\n]";
  return out;
}

std::string dictionary_to_json(const std::vector<DictEntry>& entries) { return write_json_compact(ordered_list(entries)); }
std::string snippets_to_json(const std::vector<Snippet>& snippets) { return write_json_compact(ordered_list(snippets)); }
std::string history_to_json(const std::vector<HistEntry>& entries) { return write_json_compact(ordered_list(entries)); }

nlohmann::json dictionary_to_value(const std::vector<DictEntry>& entries) {
  auto array = nlohmann::json::array();
  for (const auto& e : entries) array.push_back({{"from", e.from}, {"to", e.to}});
  return array;
}

nlohmann::json snippets_to_value(const std::vector<Snippet>& snippets) {
  auto array = nlohmann::json::array();
  for (const auto& s : snippets) array.push_back({{"trigger", s.trigger}, {"expansion", s.expansion}});
  return array;
}

Result<std::vector<DictEntry>> dictionary_from_value(const nlohmann::json& value) {
  return list_from_value<DictEntry>(value, read_dict_entry);
}
Result<std::vector<Snippet>> snippets_from_value(const nlohmann::json& value) {
  return list_from_value<Snippet>(value, read_snippet);
}
Result<std::vector<DictEntry>> dictionary_from_text(std::string_view text) {
  return list_from_text<DictEntry>(text, read_dict_entry);
}
Result<std::vector<Snippet>> snippets_from_text(std::string_view text) {
  return list_from_text<Snippet>(text, read_snippet);
}
Result<std::vector<HistEntry>> history_from_text(std::string_view text) {
  return list_from_text<HistEntry>(text, read_hist_entry);
}

}  // namespace dunra
