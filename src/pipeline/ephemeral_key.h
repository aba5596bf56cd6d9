#pragma once
// The short-lived live-recognition key the service issues, kept for reuse while it is young.
#include <mutex>
#include <optional>
#include <string>

#include "core/config.h"
#include "support/clock.h"
#include "support/result.h"

namespace dunra {

class ServiceKeys;

inline constexpr long long EPHEMERAL_KEY_MAX_AGE_SECS = 239;

/// The last key the service issued and when; replaced after every successful fetch.
class EphemeralKeyCache {
 public:
  /// The cached key while at most 239 whole seconds old at `now`.
  std::optional<std::string> fresh(Clock::TimePoint now);
  void store(std::string key, Clock::TimePoint obtained);
  /// Forgets `key` when it is still the cached one (a newer key stays).
  void drop(const std::string& key);

 private:
  std::mutex mutex_;
  std::string key_;
  Clock::TimePoint obtained_{};
};

/// A cached key, or a new one from the service for a signed-in user (then cached).
Result<std::string> fetch_ephemeral_key(const Config& settings, Clock& clock, EphemeralKeyCache& cache,
                                        ServiceKeys& keys);

}  // namespace dunra
