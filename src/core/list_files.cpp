// The three list files: read whole at start-up, written whole after every change.
#include "core/list_values.h"
#include "core/stores.h"
#include "core/unusable_file.h"
#include "support/json_writer.h"
#include "support/private_file.h"
#include "support/read_file.h"

namespace dunra {
namespace {

template <class List, class FromText>
List read_list_file(const std::filesystem::path& path, FromText from_text) {
  auto bytes = read_file(path);
  if (!bytes) return {};
  auto list = from_text(*bytes);
  return list ? std::move(*list) : List{};
}

template <class FromText>
Result<void> write_list_file(const std::filesystem::path& path, const nlohmann::ordered_json& list, FromText from_text) {
  auto usable = [&](std::string_view text) { return from_text(text).has_value(); };
  if (auto aside = keep_unusable_aside(path, usable); !aside) return aside;
  auto temp = path;
  temp.replace_extension("json.tmp");
  return write_private_file(path, temp, write_json_pretty(list));
}

}  // namespace

std::vector<DictEntry> read_dictionary_file(const std::filesystem::path& path) {
  return read_list_file<std::vector<DictEntry>>(path, dictionary_from_text);
}
std::vector<Snippet> read_snippets_file(const std::filesystem::path& path) {
  return read_list_file<std::vector<Snippet>>(path, snippets_from_text);
}
std::vector<HistEntry> read_history_file(const std::filesystem::path& path) {
  return read_list_file<std::vector<HistEntry>>(path, history_from_text);
}

Result<void> write_dictionary_file(const std::filesystem::path& path, const std::vector<DictEntry>& entries) {
  return write_list_file(path, dictionary_ordered_value(entries), dictionary_from_text);
}
Result<void> write_snippets_file(const std::filesystem::path& path, const std::vector<Snippet>& snippets) {
  return write_list_file(path, snippets_ordered_value(snippets), snippets_from_text);
}
Result<void> write_history_file(const std::filesystem::path& path, const std::vector<HistEntry>& entries) {
  return write_list_file(path, history_ordered_value(entries), history_from_text);
}

}  // namespace dunra
