#pragma once
// Sending the user's dictionary and snippets to the service after a local change. The pushes run
// apart as tasks on the async runtime; their outcome never reaches the caller.
#include <optional>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/config.h"
#include "core/records.h"

namespace dunra {

/// Where and as whom a push goes: the service address without trailing "/" and the token as
/// stored.
struct ServiceSignIn {
  std::string base;
  std::string token;
};

/// The sign-in of `config`, or nullopt when its token is empty after trimming.
std::optional<ServiceSignIn> service_sign_in(const Config& config);

/// When signed in, copies the token, the service address and the dictionary (settings lock,
/// then dictionary lock) and starts push_dictionary on app.runtime; otherwise does nothing.
/// The caller holds neither lock. Any thread.
void sync_dictionary(App& app);
/// As sync_dictionary, for the snippets (settings lock, then snippets lock) and push_snippets.
void sync_snippets(App& app);

/// POST base + "/api/dunra/dictionary" with {"pairs": entries} and the bearer token; the reply
/// and every failure are ignored. Runs as a task.
void push_dictionary(std::string base, std::string token, std::vector<DictEntry> entries);
/// POST base + "/api/dunra/snippets" with {"items": snippets}; otherwise as push_dictionary.
void push_snippets(std::string base, std::string token, std::vector<Snippet> snippets);

}  // namespace dunra
