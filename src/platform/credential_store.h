#pragma once
// The system's secret store for the four credentials, one item per account name ("soniox_key",
// "anthropic_key", "groq_key", "auth_token") under one service name. Safe from any thread; every
// call is bounded in time (a locked store never hangs the program).
#include <optional>
#include <string>
#include <string_view>

#include "support/result.h"

namespace dunra {

/// The error of every call that a locked store refused.
inline constexpr const char* kCredentialStoreLocked = "keyring: the keyring is locked";

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  /// The stored secret; nullopt when there is no item; an error when it could not be read.
  virtual Result<std::optional<std::string>> read(std::string_view account) = 0;
  /// Creates or replaces the item.
  virtual Result<void> write(std::string_view account, std::string_view secret) = 0;
  /// Removes the item; success when there was none.
  virtual Result<void> remove(std::string_view account) = 0;
};

}  // namespace dunra
