#pragma once
// CredentialStore over the freedesktop Secret Service (libsecret, served by gnome-keyring or
// KWallet): one item per account in the default collection, with the attributes service="Dunra"
// and account=<account name>. Any thread may call it, also the GTK main thread: each call runs
// libsecret's asynchronous operation on a private main context of the calling thread and cancels
// it after the time-out, so a locked keyring (which would wait on a password prompt) or a missing
// Secret Service gives an error instead of a hang.
#include <chrono>

#include "platform/credential_store.h"

namespace dunra {

class SecretCredentialStore final : public CredentialStore {
 public:
  explicit SecretCredentialStore(std::chrono::milliseconds timeout = std::chrono::seconds(3));

  /// The secret of the item; nullopt when there is none; an error when the service is missing,
  /// refuses, or does not answer within the time-out (a locked keyring).
  Result<std::optional<std::string>> read(std::string_view account) override;
  /// Creates or replaces the item; an error as for read.
  Result<void> write(std::string_view account, std::string_view secret) override;
  /// Removes the item, success also when there was none; an error as for read.
  Result<void> remove(std::string_view account) override;

 private:
  std::chrono::milliseconds timeout_;
};

}  // namespace dunra
