#include "pipeline/ephemeral_key.h"

#include <chrono>

#include "pipeline/engines.h"
#include "support/unicode.h"

namespace dunra {

std::optional<std::string> EphemeralKeyCache::fresh(Clock::TimePoint now) {
  std::lock_guard lock(mutex_);
  if (key_.empty()) return std::nullopt;
  auto age = std::chrono::duration_cast<std::chrono::seconds>(now - obtained_).count();
  if (age > EPHEMERAL_KEY_MAX_AGE_SECS) return std::nullopt;
  return key_;
}

void EphemeralKeyCache::store(std::string key, Clock::TimePoint obtained) {
  std::lock_guard lock(mutex_);
  key_ = std::move(key);
  obtained_ = obtained;
}

void EphemeralKeyCache::drop(const std::string& key) {
  std::lock_guard lock(mutex_);
  if (key_ == key) key_.clear();
}

Result<std::string> fetch_ephemeral_key(const Config& settings, Clock& clock, EphemeralKeyCache& cache,
                                        ServiceKeys& keys) {
  if (auto cached = cache.fresh(clock.now())) return *cached;
  if (unicode::trim_white_space(settings.auth_token).empty()) return fail("ephemeral: nikdo není přihlášen");
  auto key = keys.issue(settings);
  if (!key) return key;
  std::string trimmed(unicode::trim_white_space(*key));
  if (trimmed.empty()) return fail("ephemeral: prázdný api_key");
  cache.store(trimmed, clock.now());
  return trimmed;
}

}  // namespace dunra
