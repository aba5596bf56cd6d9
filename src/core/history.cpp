// The dictation history: ids, the privacy limit, and recording a finished dictation.
#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <mutex>

#include "core/dunra_state.h"
#include "core/list_values.h"
#include "core/stores.h"

namespace dunra {
namespace {

template <class Unit>
std::int64_t since_epoch() {
  auto count = std::chrono::duration_cast<Unit>(std::chrono::system_clock::now().time_since_epoch()).count();
  return count < 0 ? 0 : static_cast<std::int64_t>(count);
}

}  // namespace

std::string new_history_id() {
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t serial = counter.fetch_add(1);
  return fmt::format("h{:x}{:x}", since_epoch<std::chrono::nanoseconds>(), serial);
}

std::size_t history_limit(std::string_view privacy) {
  if (privacy == "zero") return 0;
  if (privacy == "minimal") return 3;
  return 200;
}

HistoryCommit::HistoryCommit(std::shared_ptr<BackgroundWrite> writes, std::filesystem::path path)
    : writes_(std::move(writes)), path_(std::move(path)) {}

HistoryCommit::~HistoryCommit() {
  if (writes_) writes_->post([path = std::move(path_)] { (void)commit_history_file(path); });
}

HistoryCommit add_history_entry(DunraState& state, const std::string& text) {
  {
    std::lock_guard lock(state.last_text->mutex);
    state.last_text->value = text;
  }
  std::string privacy;
  {
    std::lock_guard lock(state.config->mutex);
    privacy = state.config->value.privacy;
  }
  std::size_t limit = history_limit(privacy);
  std::int64_t ts = since_epoch<std::chrono::seconds>();

  // Rendered under the lock rather than copied out of it: the text is made either way, and a
  // copy of a full list costs as much again.
  std::string rendered;
  std::uint64_t order = 0;
  {
    std::lock_guard lock(state.history->mutex);
    auto& history = state.history->value;
    if (limit == 0) {
      history.clear();
    } else {
      history.insert(history.begin(), HistEntry{new_history_id(), text, ts});
      if (history.size() > limit) history.resize(limit);
    }
    rendered = history_file_text(history);
    order = list_write_order(state.history_path);
  }
  // Staged before the paste, so a crash right after it loses nothing; the disk's sync (it takes
  // milliseconds) comes behind the paste. One commit serves every dictation staged before it.
  // Neither holds the history's lock: a reader never waits on the disk.
  (void)stage_history_text(state.history_path, rendered, order);
  return HistoryCommit(state.history_writes, state.history_path);
}

}  // namespace dunra
