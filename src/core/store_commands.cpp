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

// The list files' compact text as the reply value, members kept in field order.
CommandReply compact(const std::string& json_text) { return nlohmann::ordered_json::parse(json_text); }

// The in-memory change stands either way; the page learns that the file was not written.
CommandReply written_or_error(const Result<void>& written, nlohmann::ordered_json reply) {
  if (!written) return fail(written.error());
  return reply;
}

CommandReply get_dictionary(App& app, const CommandArgs&) {
  return compact(dictionary_to_json(copy_of(*app.state->dictionary)));
}

CommandReply get_snippets(App& app, const CommandArgs&) {
  return compact(snippets_to_json(copy_of(*app.state->snippets)));
}

CommandReply get_history(App& app, const CommandArgs&) {
  return compact(history_to_json(copy_of(*app.state->history)));
}

CommandReply save_dictionary(App& app, const CommandArgs& args) {
  auto entries = args.parsed("entries", dictionary_from_value);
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
  auto snippets = args.parsed("entries", snippets_from_value);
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

CommandReply update_history(App& app, const CommandArgs& args) {
  auto id = args.text("id");
  if (!id) return fail(id.error());
  auto text = args.text("text");
  if (!text) return fail(text.error());
  DunraState& state = *app.state;
  std::lock_guard lock(state.history->mutex);
  auto& history = state.history->value;
  auto entry = std::ranges::find(history, *id, &HistEntry::id);
  if (entry == history.end()) return false;
  entry->text = std::move(*text);
  return written_or_error(write_history_file(state.history_path, history), true);
}

CommandReply delete_history(App& app, const CommandArgs& args) {
  auto id = args.text("id");
  if (!id) return fail(id.error());
  DunraState& state = *app.state;
  std::lock_guard lock(state.history->mutex);
  auto& history = state.history->value;
  if (std::erase_if(history, [&](const HistEntry& e) { return e.id == *id; }) == 0) return false;
  return written_or_error(write_history_file(state.history_path, history), true);
}

CommandReply clear_history(App& app, const CommandArgs&) {
  DunraState& state = *app.state;
  std::lock_guard lock(state.history->mutex);
  state.history->value.clear();
  return written_or_error(write_history_file(state.history_path, state.history->value), nullptr);
}

CommandReply get_stats(App& app, const CommandArgs&) {
  DunraState& state = *app.state;
  std::lock_guard history_lock(state.history->mutex);
  std::size_t terms = 0;
  {
    std::lock_guard dictionary_lock(state.dictionary->mutex);
    terms = state.dictionary->value.size();
  }
  return compute_stats(state.history->value, terms, app.clock->unix_seconds());
}

CommandReply failed_count(App&, const CommandArgs&) {
  return static_cast<std::uint32_t>(list_failed_recordings().size());
}

}  // namespace

void register_store_commands(CommandTable& table) {
  table.add("get_dictionary", CommandRuns::Main, get_dictionary);
  table.add("save_dictionary", CommandRuns::Main, save_dictionary);
  table.add("get_snippets", CommandRuns::Main, get_snippets);
  table.add("save_snippets", CommandRuns::Main, save_snippets);
  table.add("get_history", CommandRuns::Main, get_history);
  table.add("update_history", CommandRuns::Main, update_history);
  table.add("delete_history", CommandRuns::Main, delete_history);
  table.add("clear_history", CommandRuns::Main, clear_history);
  table.add("failed_count", CommandRuns::Main, failed_count);
  table.add("get_stats", CommandRuns::Main, get_stats);
}

}  // namespace dunra
