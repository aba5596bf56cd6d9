// The three list files: read whole at start-up, written whole after every change.
#include <map>
#include <mutex>

#include "core/list_values.h"
#include "core/stores.h"
#include "core/unusable_file.h"
#include "support/json_writer.h"
#include "support/newest_last.h"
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

// The order of one file's writes, for every list file the process writes.
NewestLast& writes_of(const std::filesystem::path& path) {
  static std::mutex mutex;
  static std::map<std::filesystem::path, NewestLast> writes;
  std::lock_guard lock(mutex);
  return writes.try_emplace(path).first->second;
}

template <class FromText>
Result<void> write_list_file(const std::filesystem::path& path, const nlohmann::ordered_json& list, FromText from_text,
                             std::uint64_t order) {
  return writes_of(path).run(order, [&]() -> Result<void> {
    auto usable = [&](std::string_view text) { return from_text(text).has_value(); };
    if (auto aside = keep_unusable_aside(path, usable); !aside) return aside;
    auto temp = path;
    temp.replace_extension("json.tmp");
    return write_private_file(path, temp, write_json_pretty(list));
  });
}

// The history is written in two steps, so that a dictation's entry is kept before its text is
// pasted without waiting for the disk: the whole list is staged beside the file (through a
// temporary file of its own, so a staged list is always whole), then
// committed: synced and renamed over the file. A staged list is always the newest one.
std::filesystem::path staged_history_path(const std::filesystem::path& path) {
  auto staged = path;
  staged += ".pending";
  return staged;
}

bool usable_history(std::string_view text) { return history_from_text(text).has_value(); }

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

std::uint64_t list_write_order(const std::filesystem::path& path) { return writes_of(path).take_ticket(); }

Result<void> write_dictionary_file(const std::filesystem::path& path, const std::vector<DictEntry>& entries,
                                   std::uint64_t order) {
  return write_list_file(path, dictionary_ordered_value(entries), dictionary_from_text, order);
}
Result<void> write_dictionary_file(const std::filesystem::path& path, const std::vector<DictEntry>& entries) {
  return write_dictionary_file(path, entries, list_write_order(path));
}
Result<void> write_snippets_file(const std::filesystem::path& path, const std::vector<Snippet>& snippets,
                                 std::uint64_t order) {
  return write_list_file(path, snippets_ordered_value(snippets), snippets_from_text, order);
}
Result<void> write_snippets_file(const std::filesystem::path& path, const std::vector<Snippet>& snippets) {
  return write_snippets_file(path, snippets, list_write_order(path));
}

Result<void> stage_history_text(const std::filesystem::path& path, const std::string& text, std::uint64_t order) {
  return writes_of(path).run(order, [&]() -> Result<void> {
    auto staged = staged_history_path(path);
    auto temp = staged;
    temp += ".tmp";
    return write_private_file(staged, temp, text, FileSync::System);
  });
}

Result<void> stage_history_file(const std::filesystem::path& path, const std::vector<HistEntry>& entries,
                                std::uint64_t order) {
  return stage_history_text(path, history_file_text(entries), order);
}

Result<void> commit_history_file(const std::filesystem::path& path) {
  return writes_of(path).run_between([&]() -> Result<void> {
    auto staged = staged_history_path(path);
    std::error_code ec;
    if (!std::filesystem::exists(staged, ec)) return {};
    if (auto aside = keep_unusable_aside(path, usable_history); !aside) return aside;
    return commit_private_file(staged, path);
  });
}

Result<void> write_history_file(const std::filesystem::path& path, const std::vector<HistEntry>& entries,
                                std::uint64_t order) {
  if (auto staged = stage_history_file(path, entries, order); !staged) return staged;
  return commit_history_file(path);
}
Result<void> write_history_file(const std::filesystem::path& path, const std::vector<HistEntry>& entries) {
  return write_history_file(path, entries, list_write_order(path));
}

void commit_staged_history_at_start(const std::filesystem::path& path) {
  auto staged = staged_history_path(path);
  auto bytes = read_file(staged);
  if (!bytes) return;
  if (usable_history(*bytes)) {
    (void)commit_history_file(path);
    return;
  }
  // Only a crash of the whole system leaves a staged list cut short: the file holds what was synced.
  std::error_code ignored;
  std::filesystem::remove(staged, ignored);
}

}  // namespace dunra
