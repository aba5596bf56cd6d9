// The commands that show and change the dictionary, the snippets and the history, and the
// figures computed from them.
#include <algorithm>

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

// The in-memory change stands either way; the page learns that the file was not written.
CommandReply written_or_error(const Result<void>& written, nlohmann::ordered_json reply) {
  if (!written) return fail(written.error());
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
    state.dictionary->value = std::move(*entries);
    written = write_dictionary_file(state.dictionary_path, state.dictionary->value);
  }
  if (app.sync.dictionary) app.sync.dictionary(app);
  return written_or_error(written, nullptr);
}

CommandReply save_snippets(App& app, const CommandArgs& args) {
  auto snippets = entries_text(args, snippets_from_text);
  if (!snippets) return fail(snippets.error());
  DunraState& state = *app.state;
  Result<void> written;
  {
    std::lock_guard lock(state.snippets->mutex);
    state.snippets->value = std::move(*snippets);
    written = write_snippets_file(state.snippets_path, state.snippets->value);
  }
  if (app.sync.snippets) app.sync.snippets(app);
  return written_or_error(written, nullptr);
}

// The changed history is copied under its lock and written after unlocking: the file's sync never
// holds up a reader of the list.
Result<void> write_history(DunraState& state, const ListToWrite<HistEntry>& copy) {
  return write_history_file(state.history_path, copy.entries, copy.order);
}

CommandReply update_history(App& app, const CommandArgs& args) {
  auto id = args.text("id");
  if (!id) return fail(id.error());
  auto text = args.text("text");
  if (!text) return fail(text.error());
  DunraState& state = *app.state;
  ListToWrite<HistEntry> copy;
  {
    std::lock_guard lock(state.history->mutex);
    auto& history = state.history->value;
    auto entry = std::ranges::find(history, *id, &HistEntry::id);
    if (entry == history.end()) return false;
    entry->text = std::move(*text);
    copy = list_to_write(state.history->value, state.history_path);
  }
  return written_or_error(write_history(state, copy), true);
}

CommandReply delete_history(App& app, const CommandArgs& args) {
  auto id = args.text("id");
  if (!id) return fail(id.error());
  DunraState& state = *app.state;
  ListToWrite<HistEntry> copy;
  {
    std::lock_guard lock(state.history->mutex);
    if (std::erase_if(state.history->value, [&](const HistEntry& e) { return e.id == *id; }) == 0) return false;
    copy = list_to_write(state.history->value, state.history_path);
  }
  return written_or_error(write_history(state, copy), true);
}

CommandReply clear_history(App& app, const CommandArgs&) {
  DunraState& state = *app.state;
  ListToWrite<HistEntry> copy;
  {
    std::lock_guard lock(state.history->mutex);
    state.history->value.clear();
    copy = list_to_write(state.history->value, state.history_path);
  }
  return written_or_error(write_history(state, copy), nullptr);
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
