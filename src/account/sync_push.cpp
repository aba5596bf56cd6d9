#include "account/sync_push.h"

#include "core/http_client.h"
#include "core/stores.h"
#include "support/http.h"
#include "support/runtime.h"
#include "support/unicode.h"

namespace dunra {

namespace {

// The reply and every failure are ignored: the next change pushes the whole list again. An
// address that would carry the token in the clear is not called.
void post_list_to_service(const std::string& base, std::string_view path, const std::string& token,
                          const nlohmann::json& body) {
  auto url = service_address(base, path);
  if (!url) return;
  auto client = build_http_client();
  if (!client) return;
  (void)client->send(http::Request::post(*url).header("authorization", "Bearer " + token).json(body));
}

// Copies the sign-in and the list under their locks (settings first), then pushes off the caller.
template <class T, class Push>
void sync_list(App& app, Guarded<std::vector<T>>& list, Push push) {
  DunraState& state = *app.state;
  std::unique_lock config_lock(state.config->mutex);
  auto sign_in = service_sign_in(state.config->value);
  if (!sign_in) return;
  std::unique_lock list_lock(list.mutex);
  std::vector<T> items = list.value;
  list_lock.unlock();
  config_lock.unlock();
  app.runtime->spawn([sign_in = std::move(*sign_in), items = std::move(items), push]() mutable {
    push(std::move(sign_in.base), std::move(sign_in.token), std::move(items));
  });
}

}  // namespace

std::optional<ServiceSignIn> service_sign_in(const Config& config) {
  if (unicode::trim_white_space(config.auth_token).empty()) return std::nullopt;
  return ServiceSignIn{service_base(config.backend_url), config.auth_token};
}

void sync_dictionary(App& app) { sync_list(app, *app.state->dictionary, push_dictionary); }

void sync_snippets(App& app) { sync_list(app, *app.state->snippets, push_snippets); }

void push_dictionary(std::string base, std::string token, std::vector<DictEntry> entries) {
  post_list_to_service(base, "/api/dunra/dictionary", token, {{"pairs", dictionary_to_value(entries)}});
}

void push_snippets(std::string base, std::string token, std::vector<Snippet> snippets) {
  post_list_to_service(base, "/api/dunra/snippets", token, {{"items", snippets_to_value(snippets)}});
}

}  // namespace dunra
