#include "platform/linux/page_bridge.h"

#include <fmt/format.h>

#include <atomic>
#include <exception>
#include <memory>

#include "context/page_rights.h"

namespace dunra {
namespace {

// Injected at document start into the top frame. It gives `window.dunra` only to pages of our
// own scheme; the native side checks the page again when a message arrives.
constexpr const char* kBridgeScript = R"JS((() => {
  if (location.protocol !== "dunra:" || window.dunra) return;
  const channel = window.webkit.messageHandlers.dunra;
  const call = (message) =>
    new Promise((resolve) => resolve(channel.postMessage(message))).then((reply) => {
      if (reply && Object.prototype.hasOwnProperty.call(reply, "error")) throw reply.error;
      return reply ? reply.ok : undefined;
    });
  const listeners = new Map();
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
    }),
  });
})();)JS";

struct Connection {
  PageBridge* bridge;
  WebKitWebView** view;
};

// One reply waiting for its command; finished and freed on the main thread.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;

  void finish(const CommandReply& result) {
    nlohmann::ordered_json body;
    if (result) body["ok"] = *result;
    else body["error"] = result.error();
    std::string text = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    JSCValue* value = jsc_value_new_from_json(context, text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
    delete this;
  }
};

void answer_now(JSCValue* message, WebKitScriptMessageReply* reply, const CommandReply& result) {
  auto* pending = new PendingReply{webkit_script_message_reply_ref(reply),
                                   JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))};
  pending->finish(result);
}

nlohmann::json message_json(JSCValue* message) {
  char* text = jsc_value_to_json(message, 0);
  if (!text) return nullptr;
  nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
  g_free(text);
  return parsed.is_discarded() ? nlohmann::json() : parsed;
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto* connection = static_cast<Connection*>(data);
  PageBridge& bridge = *connection->bridge;
  WebKitWebView* view = *connection->view;
  if (!view || !is_own_page_uri(webkit_web_view_get_uri(view))) {
    answer_now(message, reply, fail("the bridge answers only the application's own pages"));
    return TRUE;
  }
  nlohmann::json call = message_json(message);
  std::string op = call.is_object() && call.value("op", nlohmann::json()).is_string() ? call["op"].get<std::string>() : "";
  if (!page_may_call(op)) {
    answer_now(message, reply, fail(fmt::format("operation {} not allowed", op)));
    return TRUE;
  }
  if (op == "version") {
    answer_now(message, reply, nlohmann::ordered_json(bridge.version));
    return TRUE;
  }
  std::string command = call.value("command", nlohmann::json()).is_string() ? call["command"].get<std::string>() : "";
  nlohmann::json args = call.contains("args") ? call["args"] : nlohmann::json::object();

  auto* pending = new PendingReply{webkit_script_message_reply_ref(reply),
                                   JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))};
  auto answered = std::make_shared<std::atomic<bool>>(false);
  auto post = bridge.post_main;
  auto respond = [pending, answered, post](CommandReply result) {
    if (answered->exchange(true)) return;
    post([pending, result = std::move(result)] { pending->finish(result); });
  };
  CommandReply refusal = fail(fmt::format("Command {} not found", command));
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

bool microphone_only_for_own_page(const char* uri, bool audio, bool video_or_screen) {
  return audio && !video_or_screen && is_own_page_uri(uri);
}

WebKitUserContentManager* make_bridge_content(PageBridge* bridge, WebKitWebView** view_slot) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* script = webkit_user_script_new(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "dunra", nullptr);
  g_signal_connect_data(content, "script-message-with-reply-received::dunra", G_CALLBACK(on_message),
                        new Connection{bridge, view_slot},
                        [](gpointer data, GClosure*) { delete static_cast<Connection*>(data); },
                        GConnectFlags{});
  return content;
}

void refuse_foreign_navigation(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
}

void deliver_event(WebKitWebView* view, std::string_view event, const nlohmann::ordered_json& payload) {
  if (!is_own_page_uri(webkit_web_view_get_uri(view))) return;
  std::string event_text(event);
  std::string payload_text = payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  GVariantDict args;
  g_variant_dict_init(&args, nullptr);
  g_variant_dict_insert(&args, "event", "s", event_text.c_str());
  g_variant_dict_insert(&args, "payload", "s", payload_text.c_str());
  webkit_web_view_call_async_javascript_function(
      view, "if (window.__dunraDeliver) window.__dunraDeliver(event, JSON.parse(payload));", -1,
      g_variant_dict_end(&args), nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace dunra
