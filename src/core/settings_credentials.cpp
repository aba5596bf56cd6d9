#include "core/settings_credentials.h"

#include <array>
#include <mutex>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "core/log.h"
#include "core/settings_file.h"
#include "platform/credential_store.h"

namespace dunra {
namespace {

struct Credential {
  const char* account;
  std::string Config::*member;
};

constexpr std::array<Credential, 4> kCredentials{{
    {"soniox_key", &Config::soniox_key},
    {"anthropic_key", &Config::anthropic_key},
    {"groq_key", &Config::groq_key},
    {"auth_token", &Config::auth_token},
}};

struct StoreState {
  std::mutex mutex;
  CredentialStore* store = nullptr;
  std::array<std::optional<std::string>, kCredentials.size()> known;  // nullopt: unknown
};

StoreState& state() {
  static StoreState s;
  return s;
}

}  // namespace

void set_credential_store(CredentialStore* store) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.store = store;
  s.known = {};
}

CredentialStore* credential_store() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.store;
}

bool load_credentials(Config& config) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  bool moved = false;
  for (std::size_t i = 0; i < kCredentials.size(); ++i) {
    std::string& value = config.*kCredentials[i].member;
    if (!value.empty()) {
      moved = true;
      continue;
    }
    if (!s.store) continue;
    auto item = s.store->read(kCredentials[i].account);
    if (!item) {  // unreadable: empty for this run, and the item is left alone
      append_log(fmt::format("Údaj {} se nepodařilo načíst ze správce hesel: {}", kCredentials[i].account, item.error()));
      continue;
    }
    value = item->value_or("");
    s.known[i] = value;
  }
  return moved;
}

Result<void> store_credentials(const Config& config) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  for (std::size_t i = 0; i < kCredentials.size(); ++i) {
    const std::string& value = config.*kCredentials[i].member;
    if (s.known[i] ? *s.known[i] == value : value.empty()) continue;
    if (!s.store) return fail("no credential store");
    const char* account = kCredentials[i].account;
    auto stored = value.empty() ? s.store->remove(account) : s.store->write(account, value);
    if (!stored) {
      append_log(fmt::format("Údaj {} se nepodařilo uložit do správce hesel: {}", account, stored.error()));
      return stored;
    }
    s.known[i] = value;
  }
  return {};
}

}  // namespace dunra
