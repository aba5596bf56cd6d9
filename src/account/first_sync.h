#pragma once
// Bringing this device and the service into step right after a sign-in: a one-time seed of the
// local usage figures, then the dictionary and the snippets pulled, merged into the local lists,
// saved, announced and pushed back.
#include <cstdint>

#include "core/app.h"
#include "core/records.h"

namespace dunra {

/// The usage figures of this device's history sent once to the service.
struct StatsSeed {
  std::uint64_t words = 0;
  std::uint64_t seconds = 0;  // 0.4 s a word, rounded, saturating
  std::uint64_t dictations = 0;
  static StatsSeed of(const std::vector<HistEntry>& history);
};

/// Runs inside the auth_poll that completed a sign-in. Signed out, or with an address that would
/// carry the token in the clear, it sends nothing. The seed is claimed in the settings before it
/// is sent. A list is merged, saved, announced and pushed only when its pull got a 2xx reply
/// holding a readable list; the service's new entries are added to the live list under its
/// lock. Ends with "dunra://stats-synced". Reports nothing; async.
void sync_after_login(App& app);

}  // namespace dunra
