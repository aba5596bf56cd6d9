#pragma once
// The dictionary, snippet and history files, and the failed recordings folder.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"
#include "support/background_write.h"
#include "support/result.h"

namespace dunra {

struct App;
struct DunraState;

/// A list file read whole; an empty list when it is missing, unreadable or unusable.
std::vector<DictEntry> read_dictionary_file(const std::filesystem::path& path);
std::vector<Snippet> read_snippets_file(const std::filesystem::path& path);
std::vector<HistEntry> read_history_file(const std::filesystem::path& path);

/// A list writer's place in the order of the writes of `path`. A writer that copies a list under
/// its lock and writes the copy after unlocking takes it under the lock too: a copy taken before
/// a newer one then never replaces it in the file, however late it is written.
std::uint64_t list_write_order(const std::filesystem::path& path);

/// A list copy with its place in the order of the writes of its file; take it under the list's lock.
template <class T>
struct ListToWrite {
  std::vector<T> entries;
  std::uint64_t order = 0;
};
template <class T>
ListToWrite<T> list_to_write(const std::vector<T>& list, const std::filesystem::path& path) {
  return {list, list_write_order(path)};
}

/// Whole-list writers through "<name>.json.tmp", serialised per file; success without writing
/// when a copy taken later was already written. Without an order, the caller holds the list's
/// lock and the order is taken now. An unusable file is kept aside before it is first overwritten.
Result<void> write_dictionary_file(const std::filesystem::path& path, const std::vector<DictEntry>& entries,
                                   std::uint64_t order);
Result<void> write_dictionary_file(const std::filesystem::path& path, const std::vector<DictEntry>& entries);
Result<void> write_snippets_file(const std::filesystem::path& path, const std::vector<Snippet>& snippets,
                                 std::uint64_t order);
Result<void> write_snippets_file(const std::filesystem::path& path, const std::vector<Snippet>& snippets);
/// The history's writer: stage, then commit.
Result<void> write_history_file(const std::filesystem::path& path, const std::vector<HistEntry>& entries,
                                std::uint64_t order);
Result<void> write_history_file(const std::filesystem::path& path, const std::vector<HistEntry>& entries);
/// Writes the whole history as "history.json.pending" beside `path` at once, without waiting for
/// the disk: it outlives a crash of the program, and start-up commits it. Only a whole list is
/// ever staged: when the temporary file cannot be used, the stage fails and nothing is staged.
Result<void> stage_history_file(const std::filesystem::path& path, const std::vector<HistEntry>& entries,
                                std::uint64_t order);
/// As stage_history_file, with the list already rendered (`history_file_text`).
Result<void> stage_history_text(const std::filesystem::path& path, const std::string& text, std::uint64_t order);
/// Syncs a staged history to the disk and renames it over `path`; nothing when none is staged.
/// It runs between the writes of `path`, never holding the history's lock.
Result<void> commit_history_file(const std::filesystem::path& path);
/// At start-up, before the history is read: commits the staged list that a crash left behind, or
/// removes one that a crash of the system cut short.
void commit_staged_history_at_start(const std::filesystem::path& path);

std::string dictionary_to_json(const std::vector<DictEntry>& entries);
std::string snippets_to_json(const std::vector<Snippet>& snippets);
std::string history_to_json(const std::vector<HistEntry>& entries);
nlohmann::json dictionary_to_value(const std::vector<DictEntry>& entries);  // members by name
nlohmann::json snippets_to_value(const std::vector<Snippet>& snippets);
Result<std::vector<DictEntry>> dictionary_from_value(const nlohmann::json& value);
Result<std::vector<Snippet>> snippets_from_value(const nlohmann::json& value);
Result<std::vector<DictEntry>> dictionary_from_text(std::string_view text);
Result<std::vector<Snippet>> snippets_from_text(std::string_view text);
Result<std::vector<HistEntry>> history_from_text(std::string_view text);

std::string new_history_id();
std::size_t history_limit(std::string_view privacy);
/// The sync of a staged history file: posted to its writer when this goes out of scope. A
/// caller on its way to a paste keeps it until the paste has begun, so that the writer's thread
/// does not take the processor from the paste.
class HistoryCommit {
 public:
  HistoryCommit(std::shared_ptr<BackgroundWrite> writes, std::filesystem::path path);
  HistoryCommit(HistoryCommit&& other) noexcept = default;  // the moved-from one posts nothing
  HistoryCommit& operator=(HistoryCommit&&) = delete;
  ~HistoryCommit();

 private:
  std::shared_ptr<BackgroundWrite> writes_;
  std::filesystem::path path_;
};

/// Records a finished dictation: last_text, then the history (limited), staged on disk before
/// it returns; the file is synced by `state.history_writes` behind the caller once the result
/// goes out of scope.
HistoryCommit add_history_entry(DunraState& state, const std::string& text);

std::filesystem::path failed_dir();
/// The saved failed recordings, sorted ascending by name; empty when the folder is unreadable.
std::vector<std::filesystem::path> list_failed_recordings();

/// "dunra://dictionary-synced" / "dunra://snippets-synced" with the list.
Result<void> emit_dictionary_synced(App& app, const std::vector<DictEntry>& entries);
Result<void> emit_snippets_synced(App& app, const std::vector<Snippet>& snippets);

}  // namespace dunra
