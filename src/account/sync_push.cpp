#include "account/sync_push.h"

#include <functional>
#include <mutex>

#include "account/service_call.h"
#include "core/http_client.h"
#include "core/stores.h"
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
  (void)send_to_service(with_bearer(http::Request::post(*url).json(body), token));
}

// One list's pushes: at most one request at a time; a push queued meanwhile replaces the one
// still waiting, whose list it contains anyway.
class PushQueue {
 public:
  void queue(Runtime& runtime, std::function<void()> push) {
    std::lock_guard lock(mutex_);
    waiting_ = std::move(push);
    if (sending_) return;
    sending_ = true;
    runtime.spawn([this] { send_until_empty(); });
  }

 private:
  void send_until_empty() {
    for (;;) {
      std::function<void()> push;
      {
        std::lock_guard lock(mutex_);
        if (!waiting_) {
          sending_ = false;
          return;
        }
        push = std::move(waiting_);
        waiting_ = nullptr;
      }
      push();
    }
  }

  std::mutex mutex_;
  std::function<void()> waiting_;
  bool sending_ = false;
};

PushQueue& dictionary_pushes() {
  static PushQueue queue;
  return queue;
}

PushQueue& snippet_pushes() {
  static PushQueue queue;
  return queue;
}

// Copies the sign-in and the list under their locks (settings first) and queues the push
// before the list's lock is let go.
template <class T, class Queue>
void sync_list(App& app, Guarded<std::vector<T>>& list, Queue queue) {
  DunraState& state = *app.state;
  std::unique_lock config_lock(state.config->mutex);
  auto sign_in = service_sign_in(state.config->value);
  if (!sign_in) return;
  std::lock_guard list_lock(list.mutex);
  config_lock.unlock();
  queue(app, std::move(*sign_in), list.value);
}

}  // namespace

std::optional<ServiceSignIn> service_sign_in(const Config& config) {
  if (unicode::trim_white_space(config.auth_token).empty()) return std::nullopt;
  return ServiceSignIn{service_base(config.backend_url), config.auth_token};
}

void sync_dictionary(App& app) { sync_list(app, *app.state->dictionary, queue_dictionary_push); }

void sync_snippets(App& app) { sync_list(app, *app.state->snippets, queue_snippets_push); }

void queue_dictionary_push(App& app, ServiceSignIn sign_in, std::vector<DictEntry> entries) {
  dictionary_pushes().queue(*app.runtime, [sign_in = std::move(sign_in), entries = std::move(entries)]() mutable {
    push_dictionary(std::move(sign_in.base), std::move(sign_in.token), std::move(entries));
  });
}

void queue_snippets_push(App& app, ServiceSignIn sign_in, std::vector<Snippet> snippets) {
  snippet_pushes().queue(*app.runtime, [sign_in = std::move(sign_in), snippets = std::move(snippets)]() mutable {
    push_snippets(std::move(sign_in.base), std::move(sign_in.token), std::move(snippets));
  });
}

void push_dictionary(std::string base, std::string token, std::vector<DictEntry> entries) {
  post_list_to_service(base, "/api/dunra/dictionary", token, {{"pairs", dictionary_to_value(entries)}});
}

void push_snippets(std::string base, std::string token, std::vector<Snippet> snippets) {
  post_list_to_service(base, "/api/dunra/snippets", token, {{"items", snippets_to_value(snippets)}});
}

}  // namespace dunra
