#pragma once
// The service's lifetime usage totals of the signed-in user, with the last good totals kept in
// the settings as `last_server_stats` for when the service cannot be reached.
#include <nlohmann/json.hpp>

#include "core/app.h"

namespace dunra {

/// GET "/api/dunra/stats" with the bearer token. A 2xx JSON object with a member `total_words`
/// gives the totals of stats_to_keep, which are cached, written and returned; any other outcome
/// logs "stats: server fetch selhal — používám cache" and returns the cache as it was at the
/// start. Null, with nothing sent, when signed out. Never fails. Async.
nlohmann::json fetch_server_stats(App& app);

}  // namespace dunra
