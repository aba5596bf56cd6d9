#include "platform/linux/wayland/portal_request.h"

#include <atomic>
#include <optional>

namespace dunra {

namespace {

constexpr int kCallTimeoutMs = 5000;  // the call itself: the portal answers it at once

// The request's path as the portal makes it from the caller's unique name and the token.
std::string request_path(GDBusConnection* bus, const std::string& token) {
  std::string sender = g_dbus_connection_get_unique_name(bus) + 1;  // without the ':'
  for (char& c : sender) {
    if (c == '.') c = '_';
  }
  return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

struct Waiting {
  std::optional<PortalResponse> response;
  bool timed_out = false;
};

void on_response(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                 void* data) {
  auto* waiting = static_cast<Waiting*>(data);
  if (waiting->response) return;
  PortalResponse response;
  g_variant_get(parameters, "(u@a{sv})", &response.code, &response.results);
  waiting->response.emplace(std::move(response));
}

// Subscribed on the thread's own context; unsubscribed when it goes.
class Subscription {
 public:
  Subscription(GDBusConnection* bus, const std::string& path, Waiting& waiting)
      : bus_(bus),
        id_(g_dbus_connection_signal_subscribe(bus, kPortalName, "org.freedesktop.portal.Request", "Response",
                                               path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_response,
                                               &waiting, nullptr)) {}
  ~Subscription() { g_dbus_connection_signal_unsubscribe(bus_, id_); }

 private:
  GDBusConnection* bus_;
  unsigned id_;
};

void close_request(GDBusConnection* bus, const std::string& path) {
  GVariant* reply = g_dbus_connection_call_sync(bus, kPortalName, path.c_str(), "org.freedesktop.portal.Request",
                                                "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 1000, nullptr,
                                                nullptr);
  if (reply) g_variant_unref(reply);
}

}  // namespace

std::string PortalResponse::text(const char* key) const {
  const char* value = nullptr;
  if (results && g_variant_lookup(results, key, "&s", &value)) return value;
  return {};
}

std::uint32_t PortalResponse::number(const char* key) const {
  std::uint32_t value = 0;
  if (results) g_variant_lookup(results, key, "u", &value);
  return value;
}

std::string portal_token() {
  static std::atomic<unsigned> next{0};
  return "dunra" + std::to_string(++next);
}

Result<PortalResponse> portal_request(GDBusConnection* bus, const char* interface, const char* method, GVariant* args,
                                      const std::string& token, std::chrono::milliseconds wait) {
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  Waiting waiting;
  std::string path = request_path(bus, token);
  Result<PortalResponse> result = fail("no answer");
  {
    // Subscribed before the call, so that an answer that comes at once is not missed.
    std::optional<Subscription> subscription(std::in_place, bus, path, waiting);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, kPortalName, kPortalPath, interface, method, args,
                                                  G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
                                                  nullptr, &error);
    if (!reply) {
      result = fail(std::string(method) + ": " + error->message);
      g_error_free(error);
    } else {
      const char* handle = nullptr;
      g_variant_get(reply, "(&o)", &handle);
      // An older portal may name the request otherwise.
      if (path != handle) {
        path = handle;
        subscription.emplace(bus, path, waiting);
      }
      g_variant_unref(reply);
      GSource* timer = g_timeout_source_new(guint(wait.count()));
      g_source_set_callback(
          timer, +[](void* data) {
            static_cast<Waiting*>(data)->timed_out = true;
            return G_SOURCE_REMOVE;
          },
          &waiting, nullptr);
      g_source_attach(timer, context);
      while (!waiting.response && !waiting.timed_out) g_main_context_iteration(context, TRUE);
      g_source_destroy(timer);
      g_source_unref(timer);
      if (waiting.response) {
        result = std::move(*waiting.response);
      } else {
        close_request(bus, path);
        result = fail(std::string(method) + ": the portal gave no answer within " + std::to_string(wait.count() / 1000) +
                      " s");
      }
    }
  }
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  return result;
}

}  // namespace dunra
