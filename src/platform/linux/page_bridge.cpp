#include "platform/linux/page_bridge.h"

#include <chrono>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include <exception>
#include <functional>
#include <map>
#include <random>
#include <memory>
#include <mutex>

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
      if (reply && typeof reply.parked === "string") return fetch(reply.parked).then((r) => r.text());
      return reply ? reply.ok : undefined;
    });
  // A long text argument goes ahead in parts, each a message of its own, so that no one message
  // holds the program's main loop; the call then names the parts.
  const kPart = 256 * 1024;
  const partsPrefix = `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}-`;
  let nextParts = 1;
  const inParts = async (args) => {
    if (!args || typeof args !== "object" || Array.isArray(args)) return args;
    const sent = { ...args };
    for (const [name, value] of Object.entries(sent)) {
      if (typeof value !== "string" || value.length <= kPart) continue;
      const id = partsPrefix + nextParts++;
      for (let at = 0; at < value.length;) {
        let end = Math.min(at + kPart, value.length);
        const last = value.charCodeAt(end - 1);
        if (end < value.length && last >= 0xd800 && last <= 0xdbff) end -= 1;  // a pair stays whole
        await call({ op: "invoke", command: "__part", args: { id, text: value.slice(at, end) } });
        at = end;
      }
      sent[name] = { __parts: id };
    }
    return sent;
  };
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
  // A parked payload is fetched; events behind it wait for it, so that all arrive in order.
  const deliver = (event, payload) => {
    for (const handler of [...(listeners.get(event) || [])]) {
      try { handler({ event, payload }); } catch (e) { console.error(e); }
    }
  };
  let fetching = null;
  const after = (payload, event) => {
    const delivered = fetching.then(() => payload).then((p) => deliver(event, p), (e) => console.error(e));
    fetching = delivered;
    delivered.then(() => { if (fetching === delivered) fetching = null; });
  };
  Object.defineProperty(window, "__dunraDeliver", {
    value(event, payload) {
      if (fetching) after(payload, event);
      else deliver(event, payload);
    },
  });
  Object.defineProperty(window, "__dunraDeliverParked", {
    value(event, url) {
      if (!fetching) fetching = Promise.resolve();
      after(fetch(url).then((r) => r.text()).then((text) => JSON.parse(text)), event);
    },
  });
  Object.defineProperty(window, "dunra", {
    value: Object.freeze({
      invoke: async (command, args) =>
        call({ op: "invoke", command: String(command), args: await inParts(args === undefined ? {} : args) }),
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

constexpr std::size_t kParkAbove = 256 * 1024;

// The parked answers by name; a name is never given twice.
struct ParkedReplies {
  std::mutex mutex;
  std::map<std::string, std::string, std::less<>> texts;
  std::uint64_t next = 0;
};

ParkedReplies& parked_replies() {
  static ParkedReplies parked;
  return parked;
}

std::string park_reply(std::string text) {
  ParkedReplies& parked = parked_replies();
  std::lock_guard lock(parked.mutex);
  std::string name = fmt::format("{}-{:08x}", ++parked.next, g_random_int());
  parked.texts.emplace(name, std::move(text));
  return name;
}

std::string parked_url(const std::string& name) {
  return std::string(kPageOrigin).substr(0, std::string_view(kPageOrigin).size() - 1) + kParkedReplyPath + name;
}

// One reply waiting for its command; finished and freed on the main thread.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;

  // The reply is moved, never copied, on its way to the page: a list's text is many megabytes,
  // and every copy of it here holds the main thread.
  void finish(CommandReply result) {
    JSCValue* value = result && result->is_string() ? text_reply(std::move(result->get_ref<std::string&>())) : json_reply(result);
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
  // into JSON nor parsed again on the main thread; a long one is parked for the page to fetch,
  // since making it a script string alone holds the main thread for a third of a second.
  JSCValue* text_reply(std::string text) {
    if (text.size() > kParkAbove) return parked_reply(std::move(text));
    JSCValue* body = jsc_value_new_object(context, nullptr, nullptr);
    GBytes* bytes = g_bytes_new_static(text.data(), text.size());
    JSCValue* ok = jsc_value_new_string_from_bytes(context, bytes);
    jsc_value_object_set_property(body, "ok", ok);
    g_object_unref(ok);
    g_bytes_unref(bytes);
    return body;
  }

  JSCValue* parked_reply(std::string text) {
    std::string url = parked_url(park_reply(std::move(text)));
    JSCValue* body = jsc_value_new_object(context, nullptr, nullptr);
    JSCValue* where = jsc_value_new_string(context, url.c_str());
    jsc_value_object_set_property(body, "parked", where);
    g_object_unref(where);
    return body;
  }
};

PendingReply* hold_reply(JSCValue* message, WebKitScriptMessageReply* reply) {
  return new PendingReply{webkit_script_message_reply_ref(reply),
                          JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))};
}

void answer_now(JSCValue* message, WebKitScriptMessageReply* reply, CommandReply result) {
  hold_reply(message, reply)->finish(std::move(result));
}

// A reply that may come from any thread, at most once (`answered` tells whether it came), and
// is finished on the main thread.
std::function<void(CommandReply)> once_on_main(PageBridge& bridge, std::shared_ptr<std::atomic<bool>> answered,
                                               std::function<void(CommandReply)> finish) {
  return [answered = std::move(answered), post = bridge.post_main, finish = std::move(finish)](CommandReply result) {
    if (answered->exchange(true)) return;
    post([finish, result = std::move(result)]() mutable { finish(std::move(result)); });
  };
}

std::function<void(CommandReply)> reply_on_main(PageBridge& bridge, PendingReply* pending) {
  return once_on_main(bridge, std::make_shared<std::atomic<bool>>(false),
                      [pending](CommandReply result) { pending->finish(std::move(result)); });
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
      pending_->finish(std::move(*result_));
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
                   [relay](CommandReply result) { relay->finish(std::move(result)); }));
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

// The string arguments of a call (a whole list's JSON text, many megabytes) are taken out as
// they are, neither escaped into JSON nor read again on the main thread.
std::vector<std::pair<std::string, std::string>> take_text_args(JSCValue* message) {
  std::vector<std::pair<std::string, std::string>> texts;
  if (!jsc_value_is_object(message) || !jsc_value_object_has_property(message, "args")) return texts;
  JSCValue* args = jsc_value_object_get_property(message, "args");
  if (jsc_value_is_object(args) && !jsc_value_is_array(args)) {
    gchar** names = jsc_value_object_enumerate_properties(args);
    for (gchar** name = names; name && *name; ++name) {
      JSCValue* value = jsc_value_object_get_property(args, *name);
      if (jsc_value_is_string(value)) {
        GBytes* bytes = jsc_value_to_string_as_bytes(value);
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        texts.emplace_back(*name, std::string(data ? data : "", size));
        g_bytes_unref(bytes);
        jsc_value_object_delete_property(args, *name);
      }
      g_object_unref(value);
    }
    g_strfreev(names);
  }
  g_object_unref(args);
  return texts;
}

nlohmann::json message_json(JSCValue* message) {
  auto texts = take_text_args(message);
  char* text = jsc_value_to_json(message, 0);
  if (!text) return nullptr;
  // The strict reader bounds the nesting before any command walks or copies the arguments.
  auto parsed = read_json_value(text);
  g_free(text);
  if (!parsed) return nlohmann::json();
  for (auto& [name, value] : texts) (*parsed)["args"][name] = std::move(value);
  return std::move(*parsed);
}

// The parts of long text arguments, by the name the page gave them, until the call that names
// them takes them.
constexpr const char* kPartCommand = "__part";

struct TextParts {
  std::mutex mutex;
  std::map<std::string, std::string, std::less<>> texts;
};

TextParts& text_parts() {
  static TextParts parts;
  return parts;
}

CommandReply keep_part(const nlohmann::json& args) {
  if (!args.is_object() || !args.value("id", nlohmann::json()).is_string() || !args.value("text", nlohmann::json()).is_string()) {
    return fail("a part needs an id and a text");
  }
  TextParts& parts = text_parts();
  std::lock_guard lock(parts.mutex);
  parts.texts[args["id"].get<std::string>()] += args["text"].get_ref<const std::string&>();
  return nullptr;
}

// Each argument {"__parts": id} becomes the text sent ahead in parts.
Result<void> join_parts(nlohmann::json& args) {
  if (!args.is_object()) return {};
  TextParts& parts = text_parts();
  std::lock_guard lock(parts.mutex);
  for (auto& [name, value] : args.items()) {
    if (!value.is_object() || value.size() != 1 || !value.contains("__parts") || !value["__parts"].is_string()) continue;
    auto found = parts.texts.find(value["__parts"].get_ref<const std::string&>());
    if (found == parts.texts.end()) return fail(fmt::format("the parts of argument {} did not arrive", name));
    value = std::move(found->second);
    parts.texts.erase(found);
  }
  return {};
}

// A call holds every window and the paste for as long as the main thread spends on it: the
// reading of its arguments and the command itself when it runs there, then the making of its
// answer into a page value. Each span this long is logged with the command's name.
constexpr std::chrono::milliseconds kSlowMainSpan{100};

void time_main_span(const PageBridge& bridge, const std::string& command, const std::function<void()>& span) {
  const auto started = std::chrono::steady_clock::now();
  span();
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  if (took > kSlowMainSpan && bridge.log) bridge.log(fmt::format("[timing] main command {} ms={}", command, took.count()));
}

void answer_message(Connection* connection, JSCValue* message, WebKitScriptMessageReply* reply, std::string& command);

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  auto* connection = static_cast<Connection*>(data);
  std::string command;
  time_main_span(*connection->bridge, command, [&] { answer_message(connection, message, reply, command); });
  return TRUE;
}

void answer_message(Connection* connection, JSCValue* message, WebKitScriptMessageReply* reply, std::string& command) {
  PageBridge& bridge = *connection->bridge;
  WebKitWebView* view = *connection->view;
  if (!view || !is_own_page_uri(webkit_web_view_get_uri(view))) {
    answer_now(message, reply, fail(kOnlyOwnPages));
    return;
  }
  nlohmann::json call = message_json(message);
  if (!call.is_object() || call.value("key", nlohmann::json()) != connection->key) {
    answer_now(message, reply, fail(kOnlyOwnPages));
    return;
  }
  std::string op = call.is_object() && call.value("op", nlohmann::json()).is_string() ? call["op"].get<std::string>() : "";
  if (std::ranges::find(bridge.page_operations, op) == bridge.page_operations.end()) {
    answer_now(message, reply, fail(fmt::format("operation {} not allowed", op)));
    return;
  }
  if (op == "version") {
    answer_now(message, reply, nlohmann::ordered_json(bridge.version));
    return;
  }
  if (op == "check" || op == "downloadAndInstall" || op == "relaunch") {
    answer_update_call(bridge, view, op, call, message, reply);
    return;
  }
  if (op != "invoke") {
    answer_now(message, reply, fail(fmt::format("operation {} not handled", op)));
    return;
  }
  command = call.value("command", nlohmann::json()).is_string() ? call["command"].get<std::string>() : "";
  nlohmann::json args = call.contains("args") ? call["args"] : nlohmann::json::object();
  if (command == kPartCommand) {
    answer_now(message, reply, keep_part(args));
    return;
  }
  if (auto joined = join_parts(args); !joined) {
    answer_now(message, reply, fail(joined.error()));
    return;
  }

  PendingReply* pending = hold_reply(message, reply);
  auto answered = std::make_shared<std::atomic<bool>>(false);
  auto respond = once_on_main(bridge, answered, [pending, &bridge, command](CommandReply result) {
    time_main_span(bridge, command, [&] { pending->finish(std::move(result)); });
  });
  CommandReply refusal = fail(command_not_found_text(command));
  bool known = false;
  try {
    known = bridge.dispatcher && bridge.dispatcher(command, std::move(args), respond);
  } catch (const std::exception& e) {  // nothing may unwind into WebKit
    known = false;
    refusal = fail(e.what());
  }
  if (!known && !answered->exchange(true)) pending->finish(std::move(refusal));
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

std::optional<std::string> take_parked_reply(std::string_view path) {
  if (!path.starts_with(kParkedReplyPath)) return std::nullopt;
  ParkedReplies& parked = parked_replies();
  std::lock_guard lock(parked.mutex);
  auto found = parked.texts.find(path.substr(std::string_view(kParkedReplyPath).size()));
  if (found == parked.texts.end()) return std::nullopt;
  std::string text = std::move(found->second);
  parked.texts.erase(found);
  return text;
}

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

// A long payload (a whole list) is parked for the page to fetch, as a long reply is: made a script
// string, it would hold the main thread for a good part of a second.
void deliver_event(WebKitWebView* view, const std::string& event, const std::string& payload_text) {
  if (!is_own_page_uri(webkit_web_view_get_uri(view))) return;
  const bool parked = payload_text.size() > kParkAbove;
  GVariantDict args;
  g_variant_dict_init(&args, nullptr);
  g_variant_dict_insert(&args, "event", "s", event.c_str());
  g_variant_dict_insert(&args, "payload", "s", parked ? parked_url(park_reply(payload_text)).c_str() : payload_text.c_str());
  call_page_function(view,
                     parked ? "if (window.__dunraDeliverParked) window.__dunraDeliverParked(event, payload);"
                            : "if (window.__dunraDeliver) window.__dunraDeliver(event, JSON.parse(payload));",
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
