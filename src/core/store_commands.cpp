// The commands that show and change the dictionary, the snippets and the history, and the
// figures computed from them.
#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include "core/core_commands.h"
#include "core/stats.h"
#include "core/stores.h"
#include "support/clock.h"
#include "support/runtime.h"

namespace dunra {

namespace {

// A list's entries come as the JSON text the page made of them: read here, off the main thread,
// never turned into a value on the main loop.
template <class FromText>
auto entries_text(const CommandArgs& args, FromText from_text) {
  return args.parsed("entries", [&](const nlohmann::json& v) -> decltype(from_text(std::string_view())) {
    if (!v.is_string()) return fail("invalid type: expected the entries as JSON text");
    return from_text(v.get_ref<const std::string&>());
  });
}

// A change that was not written has been undone: the page learns why, and what it reads
// afterwards is what the file holds.
CommandReply written_or_error(const Result<void>& written, nlohmann::ordered_json reply, std::string_view list) {
  if (!written) return fail(std::string(list) + " se nepodařilo uložit: " + written.error());
  return reply;
}

// Each list's compact text itself: a user's list has no limit, so it is built off the main thread
// and parsed by the page, never turned into a value on the main loop.
CommandReply get_dictionary(App& app, const CommandArgs&) { return dictionary_to_json(copy_of(*app.state->dictionary)); }

CommandReply get_snippets(App& app, const CommandArgs&) { return snippets_to_json(copy_of(*app.state->snippets)); }

CommandReply get_history(App& app, const CommandArgs&) { return history_to_json(copy_of(*app.state->history)); }

CommandReply save_dictionary(App& app, const CommandArgs& args) {
  auto entries = entries_text(args, dictionary_from_text);
  if (!entries) return fail(entries.error());
  DunraState& state = *app.state;
  Result<void> written;
  {
    std::lock_guard lock(state.dictionary->mutex);
    written = write_dictionary_file(state.dictionary_path, *entries);
    if (written) state.dictionary->value = std::move(*entries);
  }
  if (written && app.sync.dictionary) app.sync.dictionary(app);
  return written_or_error(written, nullptr, "Slovník");
}

CommandReply save_snippets(App& app, const CommandArgs& args) {
  auto snippets = entries_text(args, snippets_from_text);
  if (!snippets) return fail(snippets.error());
  DunraState& state = *app.state;
  Result<void> written;
  {
    std::lock_guard lock(state.snippets->mutex);
    written = write_snippets_file(state.snippets_path, *snippets);
    if (written) state.snippets->value = std::move(*snippets);
  }
  if (written && app.sync.snippets) app.sync.snippets(app);
  return written_or_error(written, nullptr, "Zkratky");
}

// The changed history is copied under its lock and written after unlocking: the file's sync never
// holds up a reader of the list.
Result<void> write_history(DunraState& state, const ListToWrite<HistEntry>& copy) {
  return write_history_file(state.history_path, copy.entries, copy.order);
}

// After a failed delete the removed entries go back where they were, `after_them` entries before
// the end (dictations added at the top meanwhile do not move the place), unless one came back
// already.
void put_back(DunraState& state, std::vector<HistEntry> removed, std::size_t after_them) {
  std::lock_guard lock(state.history->mutex);
  auto& history = state.history->value;
  std::erase_if(removed, [&](const HistEntry& gone) { return std::ranges::find(history, gone.id, &HistEntry::id) != history.end(); });
  auto at = history.end() - static_cast<std::ptrdiff_t>(std::min(after_them, history.size()));
  history.insert(at, std::make_move_iterator(removed.begin()), std::make_move_iterator(removed.end()));
}

CommandReply written_or_put_back(DunraState& state, const ListToWrite<HistEntry>& copy, std::vector<HistEntry> removed,
                                 std::size_t after_them, nlohmann::ordered_json reply) {
  auto written = write_history(state, copy);
  if (!written) put_back(state, std::move(removed), after_them);
  return written_or_error(written, std::move(reply), "Historii");
}

CommandReply update_history(App& app, const CommandArgs& args) {
  auto id = args.text("id");
  if (!id) return fail(id.error());
  auto text = args.text("text");
  if (!text) return fail(text.error());
  DunraState& state = *app.state;
  ListToWrite<HistEntry> copy;
  std::string before;
  {
    std::lock_guard lock(state.history->mutex);
    auto& history = state.history->value;
    auto entry = std::ranges::find(history, *id, &HistEntry::id);
    if (entry == history.end()) return false;
    before = std::exchange(entry->text, *text);
    copy = list_to_write(state.history->value, state.history_path);
  }
  auto written = write_history(state, copy);
  if (!written) {
    std::lock_guard lock(state.history->mutex);
    auto& history = state.history->value;
    auto entry = std::ranges::find(history, *id, &HistEntry::id);
    if (entry != history.end() && entry->text == *text) entry->text = std::move(before);
  }
  return written_or_error(written, true, "Historii");
}

CommandReply delete_history(App& app, const CommandArgs& args) {
  auto id = args.text("id");
  if (!id) return fail(id.error());
  DunraState& state = *app.state;
  ListToWrite<HistEntry> copy;
  std::vector<HistEntry> removed;
  std::size_t after_them = 0;
  {
    std::lock_guard lock(state.history->mutex);
    auto& history = state.history->value;
    auto first = std::ranges::find(history, *id, &HistEntry::id);
    if (first == history.end()) return false;
    auto at = static_cast<std::size_t>(first - history.begin());
    std::ranges::copy_if(history, std::back_inserter(removed), [&](const HistEntry& e) { return e.id == *id; });
    std::erase_if(history, [&](const HistEntry& e) { return e.id == *id; });
    after_them = history.size() - at;
    copy = list_to_write(history, state.history_path);
  }
  return written_or_put_back(state, copy, std::move(removed), after_them, true);
}

CommandReply clear_history(App& app, const CommandArgs&) {
  DunraState& state = *app.state;
  ListToWrite<HistEntry> copy;
  std::vector<HistEntry> removed;
  {
    std::lock_guard lock(state.history->mutex);
    removed = std::exchange(state.history->value, {});
    copy = list_to_write(state.history->value, state.history_path);
  }
  return written_or_put_back(state, copy, std::move(removed), 0, nullptr);
}

// Counted on a copy off the main thread: the work grows with the history.
CommandReply get_stats(App& app, const CommandArgs&) {
  DunraState& state = *app.state;
  std::vector<HistEntry> history;
  std::size_t terms = 0;
  {
    std::lock_guard history_lock(state.history->mutex);
    history = state.history->value;
    std::lock_guard dictionary_lock(state.dictionary->mutex);
    terms = state.dictionary->value.size();
  }
  return compute_stats(history, terms, app.clock->unix_seconds());
}

CommandReply failed_count(App&, const CommandArgs&) {
  return static_cast<std::uint32_t>(list_failed_recordings().size());
}

}  // namespace

void register_store_commands(CommandTable& table) {
  table.add("get_dictionary", CommandRuns::InOrder, get_dictionary);
  table.add("save_dictionary", CommandRuns::InOrder, save_dictionary);
  table.add("get_snippets", CommandRuns::InOrder, get_snippets);
  table.add("save_snippets", CommandRuns::InOrder, save_snippets);
  table.add("get_history", CommandRuns::Async, get_history);
  table.add("update_history", CommandRuns::InOrder, update_history);
  table.add("delete_history", CommandRuns::InOrder, delete_history);
  table.add("clear_history", CommandRuns::InOrder, clear_history);
  table.add("failed_count", CommandRuns::Main, failed_count);
  table.add("get_stats", CommandRuns::Async, get_stats);
}

}  // namespace dunra
