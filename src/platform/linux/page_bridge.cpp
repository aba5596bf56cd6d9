#include "platform/linux/page_bridge.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <exception>
#include <random>
#include <memory>

#include "support/json_reader.h"

namespace dunra {
namespace {

// Injected at document start into the top frame. It gives `window.dunra` only to pages of our
// own scheme; the native side checks the page again when a message arrives. Every frame sees the
// message handler, so each call carries the view's key, which only this script knows: a frame
// inside the page (a sandboxed one has an origin of its own) cannot call in its name.
constexpr std::string_view kKeyMark = "@FRAME_KEY@";
constexpr std::string_view kBridgeScript = R"JS((() => {
  if (location.protocol !== "dunra:" || window.dunra) return;
  const channel = window.webkit.messageHandlers.dunra;
  const post = channel.postMessage.bind(channel);
  const key = "@FRAME_KEY@";
  const call = (message) =>
    new Promise((resolve) => resolve(post({ ...message, key }))).then((reply) => {
      if (reply && Object.prototype.hasOwnProperty.call(reply, "error")) throw reply.error;
      return reply ? reply.ok : undefined;
    });
  const listeners = new Map();
  const downloads = new Map();
  let nextDownload = 1;
  Object.defineProperty(window, "__dunraDownloadEvents", {
    value(id, events) {
      const report = downloads.get(id);
      for (const event of report ? events : []) {
        try { report(event); } catch (e) { console.error(e); }
      }
    },
  });
  Object.defineProperty(window, "__dunraDeliver", {
    value(event, payload) {
      for (const handler of [...(listeners.get(event) || [])]) {
        try { handler({ event, payload }); } catch (e) { console.error(e); }
      }
    },
  });
  Object.defineProperty(window, "dunra", {
    value: Object.freeze({
      invoke: (command, args) =>
        call({ op: "invoke", command: String(command), args: args === undefined ? {} : args }),
      listen(event, handler) {
        const name = String(event);
        if (!listeners.has(name)) listeners.set(name, new Set());
        const entry = (e) => handler(e);
        listeners.get(name).add(entry);
        return Promise.resolve(() => { listeners.get(name).delete(entry); });
      },
      version: () => call({ op: "version" }),
      check: () => call({ op: "check" }),
      downloadAndInstall(onEvent) {
        const id = nextDownload++;
        if (typeof onEvent === "function") downloads.set(id, onEvent);
        return call({ op: "downloadAndInstall", id }).finally(() => downloads.delete(id));
      },
      relaunch: () => call({ op: "relaunch" }),
    }),
  });
})();)JS";

constexpr const char* kOnlyOwnPages = "the bridge answers only the application's own pages";

struct Connection {
  PageBridge* bridge;
  WebKitWebView** view;
  std::string key;
};

// 128 bits from the system's random source, in hexadecimal.
std::string frame_key() {
  std::random_device random("/dev/urandom");
  std::string key;
  for (int i = 0; i < 4; ++i) key += fmt::format("{:08x}", random());
  return key;
}

// One reply waiting for its command; finished and freed on the main thread.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;

  void finish(const CommandReply& result) {
    JSCValue* value = result && result->is_string() ? text_reply(result->get_ref<const std::string&>()) : json_reply(result);
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
    delete this;
  }

  JSCValue* json_reply(const CommandReply& result) {
    nlohmann::ordered_json body;
    if (result) body["ok"] = *result;
    else body["error"] = result.error();
    std::string text = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return jsc_value_new_from_json(context, text.c_str());
  }

  // A text reply (a whole list's JSON text, many megabytes) goes in as a string, neither escaped
  // into JSON nor parsed again on the main thread.
  JSCValue* text_reply(const std::string& text) {
    JSCValue* body = jsc_value_new_object(context, nullptr, nullptr);
    GBytes* bytes = g_bytes_new_static(text.data(), text.size());
    JSCValue* ok = jsc_value_new_string_from_bytes(context, bytes);
    jsc_value_object_set_property(body, "ok", ok);
    g_object_unref(ok);
    g_bytes_unref(bytes);
    return body;
  }
};

PendingReply* hold_reply(JSCValue* message, WebKitScriptMessageReply* reply) {
  return new PendingReply{webkit_script_message_reply_ref(reply),
                          JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))};
}

void answer_now(JSCValue* message, WebKitScriptMessageReply* reply, const CommandReply& result) {
  hold_reply(message, reply)->finish(result);
}

// A reply that may come from any thread, at most once (`answered` tells whether it came), and
// is finished on the main thread.
std::function<void(CommandReply)> once_on_main(PageBridge& bridge, std::shared_ptr<std::atomic<bool>> answered,
                                               std::function<void(CommandReply)> finish) {
  return [answered = std::move(answered), post = bridge.post_main, finish = std::move(finish)](CommandReply result) {
    if (answered->exchange(true)) return;
    post([finish, result = std::move(result)] { finish(result); });
  };
}

std::function<void(CommandReply)> reply_on_main(PageBridge& bridge, PendingReply* pending) {
  return once_on_main(bridge, std::make_shared<std::atomic<bool>>(false),
                      [pending](const CommandReply& result) { pending->finish(result); });
}

// One installation's download reports on their way to the page that asked, and its final reply.
// Reports leave in batches, one batch in the page at a time, and the reply only after the last,
// so the page sees every report before its promise settles. Main thread.
class DownloadRelay {
 public:
  DownloadRelay(WebKitWebView* view, std::int64_t id, PendingReply* pending)
      : view_(WEBKIT_WEB_VIEW(g_object_ref(view))), id_(id), pending_(pending) {}

  void report(nlohmann::ordered_json event) {
    queued_.push_back(std::move(event));
    pump();
  }
  void finish(CommandReply result) {
    result_ = std::move(result);
    pump();
  }

 private:
  ~DownloadRelay() { g_object_unref(view_); }

  void pump() {
    if (in_page_) return;
    if (!queued_.empty() && is_own_page_uri(webkit_web_view_get_uri(view_))) {
      send_batch();
    } else if (result_) {
      pending_->finish(*result_);
      delete this;
    }
  }

  void send_batch() {
    std::string events = queued_.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    queued_ = nlohmann::ordered_json::array();
    GVariantDict args;
    g_variant_dict_init(&args, nullptr);
    g_variant_dict_insert(&args, "id", "x", static_cast<gint64>(id_));
    g_variant_dict_insert(&args, "events", "s", events.c_str());
    in_page_ = true;
    call_page_function(
        view_, "if (window.__dunraDownloadEvents) window.__dunraDownloadEvents(id, JSON.parse(events));",
        g_variant_dict_end(&args),
        [](GObject* source, GAsyncResult* result, gpointer data) {
          GError* error = nullptr;
          JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
          if (value) g_object_unref(value);
          if (error) g_error_free(error);
          auto* relay = static_cast<DownloadRelay*>(data);
          relay->in_page_ = false;
          relay->pump();
        },
        this);
  }

  WebKitWebView* view_;
  std::int64_t id_;
  PendingReply* pending_;
  nlohmann::ordered_json queued_ = nlohmann::ordered_json::array();
  std::optional<CommandReply> result_;
  bool in_page_ = false;
};

void start_download(PageBridge& bridge, WebKitWebView* view, const nlohmann::json& call, PendingReply* pending) {
  const nlohmann::json& id = call.contains("id") ? call["id"] : nlohmann::json();
  auto* relay = new DownloadRelay(view, id.is_number_integer() ? id.get<std::int64_t>() : 0, pending);
  bridge.updates.download_and_install(
      [relay, post = bridge.post_main](nlohmann::ordered_json event) {
        post([relay, event = std::move(event)] { relay->report(event); });
      },
      once_on_main(bridge, std::make_shared<std::atomic<bool>>(false),
                   [relay](const CommandReply& result) { relay->finish(result); }));
}

// The shell's own update calls, each with its own branch; one that this shell was not given
// is refused.
void answer_update_call(PageBridge& bridge, WebKitWebView* view, const std::string& op, const nlohmann::json& call,
                        JSCValue* message, WebKitScriptMessageReply* reply) {
  bool offered = (op == "check" && bridge.updates.check) ||
                 (op == "downloadAndInstall" && bridge.updates.download_and_install) ||
                 (op == "relaunch" && bridge.updates.relaunch);
  if (!offered) {
    answer_now(message, reply, fail(fmt::format("operation {} not available", op)));
    return;
  }
  PendingReply* pending = hold_reply(message, reply);
  if (op == "check") bridge.updates.check(reply_on_main(bridge, pending));
  else if (op == "relaunch") bridge.updates.relaunch(reply_on_main(bridge, pending));
  else start_download(bridge, view, call, pending);
}

nlohmann::json message_json(JSCValue* message) {
  char* text = jsc_value_to_json(message, 0);
  if (!text) return nullptr;
  // The strict reader bounds the nesting before any command walks or copies the arguments.
  auto parsed = read_json_value(text);
  g_free(text);
  return parsed ? std::move(*parsed) : nlohmann::json();
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto* connection = static_cast<Connection*>(data);
  PageBridge& bridge = *connection->bridge;
  WebKitWebView* view = *connection->view;
  if (!view || !is_own_page_uri(webkit_web_view_get_uri(view))) {
    answer_now(message, reply, fail(kOnlyOwnPages));
    return TRUE;
  }
  nlohmann::json call = message_json(message);
  if (!call.is_object() || call.value("key", nlohmann::json()) != connection->key) {
    answer_now(message, reply, fail(kOnlyOwnPages));
    return TRUE;
  }
  std::string op = call.is_object() && call.value("op", nlohmann::json()).is_string() ? call["op"].get<std::string>() : "";
  if (std::ranges::find(bridge.page_operations, op) == bridge.page_operations.end()) {
    answer_now(message, reply, fail(fmt::format("operation {} not allowed", op)));
    return TRUE;
  }
  if (op == "version") {
    answer_now(message, reply, nlohmann::ordered_json(bridge.version));
    return TRUE;
  }
  if (op == "check" || op == "downloadAndInstall" || op == "relaunch") {
    answer_update_call(bridge, view, op, call, message, reply);
    return TRUE;
  }
  if (op != "invoke") {
    answer_now(message, reply, fail(fmt::format("operation {} not handled", op)));
    return TRUE;
  }
  std::string command = call.value("command", nlohmann::json()).is_string() ? call["command"].get<std::string>() : "";
  nlohmann::json args = call.contains("args") ? call["args"] : nlohmann::json::object();

  PendingReply* pending = hold_reply(message, reply);
  auto answered = std::make_shared<std::atomic<bool>>(false);
  auto respond = once_on_main(bridge, answered, [pending](const CommandReply& result) { pending->finish(result); });
  CommandReply refusal = fail(command_not_found_text(command));
  bool known = false;
  try {
    known = bridge.dispatcher && bridge.dispatcher(command, std::move(args), respond);
  } catch (const std::exception& e) {  // nothing may unwind into WebKit
    known = false;
    refusal = fail(e.what());
  }
  if (!known && !answered->exchange(true)) pending->finish(refusal);
  return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string_view target = uri ? uri : "";
  // about:blank and about:srcdoc load nothing from outside; everything else must be ours.
  if (is_own_page_uri(uri) || target == "about:blank" || target == "about:srcdoc") return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

}  // namespace

bool is_own_page_uri(const char* uri) {
  if (!uri) return false;
  const char* scheme = g_uri_peek_scheme(uri);
  return scheme && std::string_view(scheme) == kPageScheme;  // interned, not freed
}

bool microphone_allowed(bool window_records, const char* uri, bool audio, bool video_or_screen) {
  return window_records && audio && !video_or_screen && is_own_page_uri(uri);
}

WebKitUserContentManager* make_bridge_content(PageBridge* bridge, WebKitWebView** view_slot) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  auto* connection = new Connection{bridge, view_slot, frame_key()};
  std::string source(kBridgeScript);
  source.replace(source.find(kKeyMark), kKeyMark.size(), connection->key);
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "dunra", nullptr);
  g_signal_connect_data(content, "script-message-with-reply-received::dunra", G_CALLBACK(on_message),
                        connection,
                        [](gpointer data, GClosure*) { delete static_cast<Connection*>(data); },
                        GConnectFlags{});
  return content;
}

void refuse_foreign_navigation(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
}

std::string event_payload_text(const nlohmann::ordered_json& payload) {
  return payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void deliver_event(WebKitWebView* view, const std::string& event, const std::string& payload_text) {
  if (!is_own_page_uri(webkit_web_view_get_uri(view))) return;
  GVariantDict args;
  g_variant_dict_init(&args, nullptr);
  g_variant_dict_insert(&args, "event", "s", event.c_str());
  g_variant_dict_insert(&args, "payload", "s", payload_text.c_str());
  call_page_function(view, "if (window.__dunraDeliver) window.__dunraDeliver(event, JSON.parse(payload));",
                     g_variant_dict_end(&args), nullptr, nullptr);
}

// WebKit reads the arguments but leaves a floating reference floating: every event's arguments
// and their serialised text stayed for the life of the process (about 25 kB a dictation).
void call_page_function(WebKitWebView* view, const char* body, GVariant* arguments, GAsyncReadyCallback done,
                        gpointer data) {
  g_variant_ref_sink(arguments);
  webkit_web_view_call_async_javascript_function(view, body, -1, arguments, nullptr, nullptr, nullptr, done, data);
  g_variant_unref(arguments);
}

}  // namespace dunra
