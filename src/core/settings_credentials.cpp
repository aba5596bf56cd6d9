#include "core/settings_credentials.h"

#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/log.h"
#include "core/settings_file.h"
#include "platform/credential_store.h"

namespace dunra {
namespace {

struct Credential {
  const char* account;
  std::string Config::*member;
  const char* shown;  // in the user's messages
};

constexpr std::array<Credential, 4> kCredentials{{
    {"soniox_key", &Config::soniox_key, "klíč Soniox"},
    {"anthropic_key", &Config::anthropic_key, "klíč Anthropic"},
    {"groq_key", &Config::groq_key, "klíč Groq"},
    {"auth_token", &Config::auth_token, "přihlášení"},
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
  std::vector<std::string> not_stored;
  std::string reason;
  bool locked = true;
  for (std::size_t i = 0; i < kCredentials.size(); ++i) {
    const std::string& value = config.*kCredentials[i].member;
    if (s.known[i] ? *s.known[i] == value : value.empty()) continue;
    const char* account = kCredentials[i].account;
    auto stored = !s.store ? Result<void>(fail("no credential store"))
                  : value.empty() ? s.store->remove(account)
                                  : s.store->write(account, value);
    if (!stored) {
      append_log(fmt::format("Údaj {} se nepodařilo uložit do správce hesel: {}", account, stored.error()));
      not_stored.push_back(kCredentials[i].shown);
      locked = locked && stored.error() == kCredentialStoreLocked;
      reason = stored.error();
      continue;
    }
    s.known[i] = value;
  }
  if (not_stored.empty()) return {};
  std::string which = fmt::format("Do správce hesel se nepodařilo uložit: {}.", fmt::join(not_stored, ", "));
  if (locked) return fail(which + " Správce hesel je zamčený: odemkni ho (například přihlášením do systému) a zkus to znovu.");
  return fail(fmt::format("{} ({})", which, reason));
}

void keep_stored_credentials(Config& config, const Config& saved, const Config& before) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  for (std::size_t i = 0; i < kCredentials.size(); ++i) {
    auto member = kCredentials[i].member;
    const std::string& value = saved.*member;
    bool stored = s.known[i] ? *s.known[i] == value : value.empty();
    config.*member = stored ? value : before.*member;
  }
}

}  // namespace dunra
