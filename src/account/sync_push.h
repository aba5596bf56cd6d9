#pragma once
// Sending the user's dictionary and snippets to the service after a local change. Pushes of one
// list go out one at a time, in the order they were queued; while one is on its way only the
// newest waiting list is kept, so an older list never lands after a newer one. Their outcome
// never reaches the caller.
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
/// then dictionary lock) and queues its push; otherwise does nothing. The caller holds neither
/// lock. Any thread.
void sync_dictionary(App& app);
/// As sync_dictionary, for the snippets (settings lock, then snippets lock).
void sync_snippets(App& app);

/// Queues a push of `entries` on app.runtime. The caller holds the list's lock, so that pushes
/// are queued in the order the list changed.
void queue_dictionary_push(App& app, ServiceSignIn sign_in, std::vector<DictEntry> entries);
void queue_snippets_push(App& app, ServiceSignIn sign_in, std::vector<Snippet> snippets);

/// POST base + "/api/dunra/dictionary" with {"pairs": entries} and the bearer token; the reply
/// and every failure are ignored. Blocks until the request has ended.
void push_dictionary(std::string base, std::string token, std::vector<DictEntry> entries);
/// POST base + "/api/dunra/snippets" with {"items": snippets}; otherwise as push_dictionary.
void push_snippets(std::string base, std::string token, std::vector<Snippet> snippets);

}  // namespace dunra
