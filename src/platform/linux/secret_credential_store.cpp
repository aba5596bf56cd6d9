#include "platform/linux/secret_credential_store.h"

#include <libsecret/secret.h>

#include <fmt/format.h>
#include <functional>
#include <memory>

namespace dunra {
namespace {

constexpr const char* kService = "Dunra";

const SecretSchema* credential_schema() {
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = "app.dunra.Credentials";
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &schema;
}

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using AsyncResultPtr = std::unique_ptr<GAsyncResult, ObjectUnref>;

// One asynchronous call and the private context it runs on. Shared by the caller and the
// completion callback, so that a call abandoned by the caller can still complete safely.
struct PendingCall {
  GMainContext* context = g_main_context_new();
  GCancellable* cancellable = g_cancellable_new();
  GAsyncResult* result = nullptr;
  ~PendingCall() {
    if (result) g_object_unref(result);
    g_object_unref(cancellable);
    g_main_context_unref(context);
  }
};

void on_finished(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::shared_ptr<PendingCall>> call(static_cast<std::shared_ptr<PendingCall>*>(data));
  (*call)->result = G_ASYNC_RESULT(g_object_ref(result));
}

// Fires once at the time-out to cancel the call, and once more a time-out later to give up on a
// call that ignores its cancellation.
struct Deadline {
  GCancellable* cancellable;
  bool passed = false;
  bool abandoned = false;
};

gboolean on_deadline(gpointer data) {
  auto* deadline = static_cast<Deadline*>(data);
  if (!deadline->passed) {
    deadline->passed = true;
    g_cancellable_cancel(deadline->cancellable);
    return G_SOURCE_CONTINUE;
  }
  deadline->abandoned = true;
  return G_SOURCE_REMOVE;
}

using StartCall = std::function<void(GCancellable*, GAsyncReadyCallback, gpointer)>;

// Runs one libsecret call to its end on a private context of this thread. Null when it was
// abandoned.
AsyncResultPtr run_bounded(std::chrono::milliseconds timeout, const StartCall& start) {
  auto call = std::make_shared<PendingCall>();
  g_main_context_push_thread_default(call->context);
  start(call->cancellable, on_finished, new std::shared_ptr<PendingCall>(call));

  Deadline deadline{call->cancellable};
  GSource* timer = g_timeout_source_new(static_cast<guint>(timeout.count()));
  g_source_set_callback(timer, on_deadline, &deadline, nullptr);
  g_source_attach(timer, call->context);
  while (!call->result && !deadline.abandoned) g_main_context_iteration(call->context, TRUE);
  g_source_destroy(timer);
  g_source_unref(timer);
  g_main_context_pop_thread_default(call->context);

  if (!call->result) return nullptr;
  return AsyncResultPtr(G_ASYNC_RESULT(g_object_ref(call->result)));
}

std::string call_error(const GError* error, std::chrono::milliseconds timeout) {
  if (!error || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    return fmt::format("keyring: no answer within {} ms", timeout.count());
  }
  return fmt::format("keyring: {}", error->message);
}

struct ItemListFree {
  void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};
using ItemList = std::unique_ptr<GList, ItemListFree>;

template <class T>
using Finish = std::function<T(GAsyncResult*, GError**)>;

// Runs one call bounded in time and hands its result to `finish`; a GError becomes the error.
template <class T>
Result<T> bounded(std::chrono::milliseconds timeout, const StartCall& start, const Finish<T>& finish) {
  auto result = run_bounded(timeout, start);
  if (!result) return fail(call_error(nullptr, timeout));
  GError* raw_error = nullptr;
  T value = finish(result.get(), &raw_error);
  ErrorPtr error(raw_error);
  if (error) return fail(call_error(error.get(), timeout));
  return value;
}

// The items of `account`, locked ones included. Nothing here asks to unlock: a prompt could not be
// answered within the time-out anyway, and dismissing one makes some keyring versions abort.
Result<ItemList> search_items(const std::string& account, SecretSearchFlags flags, std::chrono::milliseconds timeout) {
  GHashTable* attributes =
      secret_attributes_build(credential_schema(), "service", kService, "account", account.c_str(), nullptr);
  auto items = bounded<GList*>(
      timeout,
      [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        secret_service_search(nullptr, credential_schema(), attributes, flags, cancellable, done, data);
      },
      [](GAsyncResult* result, GError** error) { return secret_service_search_finish(nullptr, result, error); });
  g_hash_table_unref(attributes);
  if (!items) return fail(items.error());
  return ItemList(*items);
}

bool any_locked(const ItemList& items) {
  for (GList* item = items.get(); item; item = item->next) {
    if (secret_item_get_locked(SECRET_ITEM(item->data))) return true;
  }
  return false;
}

// Whether the collection new items go to is locked; false when there is none yet (storing then
// creates it).
Result<bool> default_collection_locked(std::chrono::milliseconds timeout) {
  auto collection = bounded<SecretCollection*>(
      timeout,
      [](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        secret_collection_for_alias(nullptr, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable, done,
                                    data);
      },
      secret_collection_for_alias_finish);
  if (!collection) return fail(collection.error());
  if (!*collection) return false;
  bool locked = secret_collection_get_locked(*collection);
  g_object_unref(*collection);
  return locked;
}

Result<void> delete_item(SecretItem* item, std::chrono::milliseconds timeout) {
  auto deleted = bounded<bool>(
      timeout,
      [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        secret_item_delete(item, cancellable, done, data);
      },
      [&](GAsyncResult* result, GError** error) { return secret_item_delete_finish(item, result, error) != FALSE; });
  if (!deleted) return fail(deleted.error());
  if (!*deleted) return fail("keyring: the item was not removed");
  return {};
}

Result<void> load_secret(SecretItem* item, std::chrono::milliseconds timeout) {
  auto loaded = bounded<bool>(
      timeout,
      [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        secret_item_load_secret(item, cancellable, done, data);
      },
      [&](GAsyncResult* result, GError** error) { return secret_item_load_secret_finish(item, result, error) != FALSE; });
  if (!loaded) return fail(loaded.error());
  return {};
}

}  // namespace

SecretCredentialStore::SecretCredentialStore(std::chrono::milliseconds timeout) : timeout_(timeout) {}

Result<std::optional<std::string>> SecretCredentialStore::read(std::string_view account) {
  // Found without their secrets first: asking a locked item for its secret waits for an unlock
  // that never comes.
  auto items = search_items(std::string(account), SECRET_SEARCH_ALL, timeout_);
  if (!items) return fail(items.error());
  if (!*items) return std::optional<std::string>();
  if (any_locked(*items)) return fail(kCredentialStoreLocked);
  SecretItem* item = SECRET_ITEM(items->get()->data);
  if (auto loaded = load_secret(item, timeout_); !loaded) return fail(loaded.error());
  SecretValue* value = secret_item_get_secret(item);
  if (!value) return fail("keyring: the item's secret could not be loaded");
  const gchar* text = secret_value_get_text(value);
  std::optional<std::string> secret = text ? std::optional<std::string>(text) : std::nullopt;
  secret_value_unref(value);
  if (!secret) return fail("keyring: the item's secret is not text");
  return secret;
}

Result<void> SecretCredentialStore::write(std::string_view account, std::string_view secret) {
  auto locked = default_collection_locked(timeout_);
  if (!locked) return fail(locked.error());
  if (*locked) return fail(kCredentialStoreLocked);
  std::string name(account);
  std::string value(secret);
  std::string label = fmt::format("Dunra: {}", account);
  auto stored = bounded<bool>(
      timeout_,
      [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        secret_password_store(credential_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(),
                              cancellable, done, data, "service", kService, "account", name.c_str(), nullptr);
      },
      [](GAsyncResult* result, GError** error) { return secret_password_store_finish(result, error) != FALSE; });
  if (!stored) return fail(stored.error());
  if (!*stored) return fail("keyring: the item was not stored");
  return {};
}

Result<void> SecretCredentialStore::remove(std::string_view account) {
  auto items = search_items(std::string(account), SECRET_SEARCH_ALL, timeout_);
  if (!items) return fail(items.error());
  if (any_locked(*items)) return fail(kCredentialStoreLocked);
  for (GList* item = items->get(); item; item = item->next) {
    if (auto deleted = delete_item(SECRET_ITEM(item->data), timeout_); !deleted) return deleted;
  }
  return {};
}

}  // namespace dunra
