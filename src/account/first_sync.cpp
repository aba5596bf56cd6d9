#include "account/first_sync.h"

#include <cmath>
#include <limits>
#include <optional>

#include "account/list_merge.h"
#include "account/service_call.h"
#include "account/sync_push.h"
#include "core/http_client.h"
#include "core/settings_file.h"
#include "core/stats.h"
#include "core/stores.h"
#include "platform/shell.h"

namespace dunra {

namespace {

constexpr double kSecondsPerWord = 0.4;  // 150 words a minute

std::uint64_t saturating_round(double value) {
  double rounded = std::round(value);
  if (!(rounded > 0)) return 0;
  if (rounded >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(rounded);
}

struct SyncStart {
  ServiceSignIn sign_in;
  std::optional<StatsSeed> seed;  // set when this sync claimed the seed
  std::optional<ConfigToWrite> claimed;  // the settings to write after the claim
};

// Under the settings lock (and the history's, for the seed): the sign-in, and the seed claimed
// when none was sent yet, so that no other sync sends it again.
std::optional<SyncStart> start_sync(DunraState& state) {
  std::lock_guard config_lock(state.config->mutex);
  Config& config = state.config->value;
  auto sign_in = service_sign_in(config);
  if (!sign_in || !service_address(sign_in->base, "")) return std::nullopt;
  SyncStart start{std::move(*sign_in), std::nullopt, std::nullopt};
  if (!config.stats_seeded) {
    std::lock_guard history_lock(state.history->mutex);
    start.seed = StatsSeed::of(state.history->value);
    config.stats_seeded = true;
    start.claimed = config_to_write(config);
  }
  return start;
}

void send_seed(const ServiceSignIn& sign_in, const StatsSeed& seed) {
  auto url = service_address(sign_in.base, "/api/dunra/stats/seed");
  nlohmann::json body = {{"words", seed.words}, {"seconds", seed.seconds}, {"dictations", seed.dictations}};
  if (url) (void)send_to_service(with_bearer(http::Request::post(*url).json(body), sign_in.token));
}

// A user's list has no bound of its own: a reply of the service's list may be far longer than
// any other answer (110,000 entries take some 6 MB), yet a runaway one is still cut off.
constexpr std::size_t kMaxListReplyBytes = 64u << 20;

// The service's list, only from a 2xx reply whose `member` reads whole as a list.
template <class T>
std::optional<std::vector<T>> pull_list(const ServiceSignIn& sign_in, std::string_view path, const char* member,
                                        Result<std::vector<T>> (*from_value)(const nlohmann::json&)) {
  auto url = service_address(sign_in.base, path);
  if (!url) return std::nullopt;
  auto reply = send_to_service(with_bearer(http::Request::get(*url), sign_in.token), kMaxListReplyBytes);
  if (!reply || !reply->success()) return std::nullopt;
  auto value = reply_json(*reply);
  if (!value || !value->is_object() || !value->contains(member)) return std::nullopt;
  auto list = from_value((*value)[member]);
  if (!list) return std::nullopt;
  return std::move(*list);
}

// How one list is pulled, saved, announced and pushed.
template <class T>
struct ListSync {
  std::string_view path;
  const char* member;
  Result<std::vector<T>> (*from_value)(const nlohmann::json&);
  Result<void> (*write_file)(const std::filesystem::path&, const std::vector<T>&, std::uint64_t);
  Result<void> (*emit_synced)(App&, const std::vector<T>&);
  void (*queue_push)(App&, ServiceSignIn, std::vector<T>);
};

// The service's new entries are found on a copy, away from the list's lock, and only they join the
// live list under it, so an edit made meanwhile stays. The push is queued and the file's place in
// the order of its writes taken under that lock, in step with the other writers; the file is
// written after unlocking.
template <class T>
void sync_list(App& app, const ServiceSignIn& sign_in, Guarded<std::vector<T>>& list,
               const std::filesystem::path& file, const ListSync<T>& how) {
  auto server = pull_list(sign_in, how.path, how.member, how.from_value);
  if (!server) return;
  std::vector<T> held = copy_of(list);
  std::vector<T> added = entries_not_in(held, *server);
  std::uint64_t order = 0;
  {
    std::lock_guard lock(list.mutex);
    if (list.value != held) {
      // Edited during the merge: only what the list does not hold now is added.
      added = entries_not_in(list.value, added);
      held = list.value;
    }
    list.value.insert(list.value.end(), added.begin(), added.end());
    order = list_write_order(file);
    held.insert(held.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    how.queue_push(app, sign_in, held);
  }
  (void)how.write_file(file, held, order);
  (void)how.emit_synced(app, held);
}

const ListSync<DictEntry> kDictionary{"/api/dunra/dictionary", "pairs", dictionary_from_value, write_dictionary_file,
                                      emit_dictionary_synced, queue_dictionary_push};
const ListSync<Snippet> kSnippets{"/api/dunra/snippets", "items", snippets_from_value, write_snippets_file,
                                  emit_snippets_synced, queue_snippets_push};

}  // namespace

StatsSeed StatsSeed::of(const std::vector<HistEntry>& history) {
  std::uint64_t words = count_history_words(history);
  return {words, saturating_round(static_cast<double>(words) * kSecondsPerWord), history.size()};
}

void sync_after_login(App& app) {
  DunraState& state = *app.state;
  auto start = start_sync(state);
  if (!start) return;
  if (start->claimed) (void)write_config_file(state.config_path, *start->claimed);
  if (start->seed) send_seed(start->sign_in, *start->seed);
  sync_list(app, start->sign_in, *state.dictionary, state.dictionary_path, kDictionary);
  sync_list(app, start->sign_in, *state.snippets, state.snippets_path, kSnippets);
  (void)app.shell->emit("dunra://stats-synced", nullptr);
}

}  // namespace dunra
