#pragma once
// An in-memory CredentialStore. Items live in `items`; an account in `unreadable` fails to read,
// one in `unwritable` fails to write or remove; while `locked`, every call fails as a locked
// store's does. Every call is logged ("read soniox_key",
// "write groq_key", "remove auth_token"). `on_write`, when set, runs at the start of each write
// (outside the store's lock), for tests that need to hold a writer there.
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/credential_store.h"

namespace dunra {

class FakeCredentialStore : public CredentialStore {
 public:
  Result<std::optional<std::string>> read(std::string_view account) override {
    std::lock_guard lock(mutex_);
    log_.push_back("read " + std::string(account));
    if (locked) return fail(kCredentialStoreLocked);
    if (unreadable.contains(std::string(account))) return fail("store locked");
    auto it = items.find(std::string(account));
    if (it == items.end()) return std::optional<std::string>{};
    return std::optional<std::string>{it->second};
  }

  Result<void> write(std::string_view account, std::string_view secret) override {
    if (on_write) on_write(account, secret);
    std::lock_guard lock(mutex_);
    log_.push_back("write " + std::string(account));
    if (locked) return fail(kCredentialStoreLocked);
    if (unwritable.contains(std::string(account))) return fail("store refused the write");
    items[std::string(account)] = std::string(secret);
    return {};
  }

  Result<void> remove(std::string_view account) override {
    std::lock_guard lock(mutex_);
    log_.push_back("remove " + std::string(account));
    if (locked) return fail(kCredentialStoreLocked);
    if (unwritable.contains(std::string(account))) return fail("store refused the removal");
    items.erase(std::string(account));
    return {};
  }

  std::vector<std::string> log() {
    std::lock_guard lock(mutex_);
    return log_;
  }
  void clear_log() {
    std::lock_guard lock(mutex_);
    log_.clear();
  }

  // Set these before the code under test runs.
  std::map<std::string, std::string> items;
  std::set<std::string> unreadable;
  std::set<std::string> unwritable;
  bool locked = false;
  std::function<void(std::string_view account, std::string_view secret)> on_write;

 private:
  std::mutex mutex_;
  std::vector<std::string> log_;
};

}  // namespace dunra
