// The account service's replies as the sign-in, the first synchronisation and the statistics read
// them. A pulled list merged into a local one keeps the local entries in place and adds each new
// entry once; the totals kept from any accepted statistics reply go into a settings file that
// reads back.
#include <algorithm>
#include <vector>

#include "account/auth_records.h"
#include "account/list_merge.h"
#include "account/service_call.h"
#include "account/stats_record.h"
#include "core/settings_file.h"
#include "core/stores.h"
#include "fuzz/fuzz_check.h"
#include "support/json_writer.h"

using namespace dunra;

namespace {

template <class T>
void merge_into_half(const std::vector<T>& server) {
  std::vector<T> local(server.begin(), server.begin() + static_cast<std::ptrdiff_t>(server.size() / 2));
  const auto before = local;
  auto added = entries_not_in(local, server);
  local.insert(local.end(), added.begin(), added.end());
  fuzz::check(std::equal(before.begin(), before.end(), local.begin()), "the merge keeps the local entries in place");
  for (const T& entry : server) {
    auto count = std::ranges::count(local, entry);
    fuzz::check(count >= 1, "the merge holds every entry of the service");
    fuzz::check(count == std::max<std::ptrdiff_t>(1, std::ranges::count(before, entry)),
                "the merge adds an entry once");
  }
}

template <class T>
void pulled_list(const nlohmann::json& reply, const char* member,
                 Result<std::vector<T>> (*from_value)(const nlohmann::json&)) {
  if (!reply.is_object() || !reply.contains(member)) return;
  if (auto list = from_value(reply[member])) merge_into_half(*list);
}

void stats_in_settings(const nlohmann::json& reply) {
  auto kept = stats_to_keep(reply);
  if (!kept) return;
  Config config = default_config();
  config.last_server_stats = *kept;
  auto again = parse_config_text(write_json_pretty(config_to_value(config)));
  fuzz::check(again.has_value(), "settings with the kept totals read back");
  fuzz::check(again->last_server_stats == *kept, "the kept totals read back unchanged");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  http::Response response;
  response.status = 200;
  response.body = fuzz::text_of(data, size);
  auto reply = reply_json(response);
  if (!reply) return 0;
  (void)LoginSessionReply::read(*reply);
  auto poll = SessionPollReply::read(*reply);
  fuzz::check(poll.status == "verified" || poll.token.empty(), "a token is taken only from a verified poll");
  pulled_list(*reply, "pairs", dictionary_from_value);
  pulled_list(*reply, "items", snippets_from_value);
  stats_in_settings(*reply);
  return 0;
}
