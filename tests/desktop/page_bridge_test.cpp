// The page bridge in real WebKit views: commands, events, refused operations and origins.
#include <gtest/gtest.h>
#include <gdk/gdkx.h>
#include <poll.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <optional>
#include <stdexcept>
#include <thread>

#include "desktop/page_script.h"
#include "desktop/program_under_test.h"
#include "capture/clipboard_text.h"
#include "context/page_rights.h"
#include "core/app.h"
#include "desktop/page_check.h"
#include "platform/linux/gtk_clipboard.h"
#include "platform/linux/gtk_shell.h"
#include "platform/linux/page_bridge.h"

namespace dunra::desktop_test {
namespace {

constexpr const char* kPage = R"HTML(<!doctype html><html><head><meta charset="utf-8"><title>fixture</title></head>
<body><script>
window.received = [];
if (window.dunra) dunra.listen("test://event", (e) => received.push(e.payload));
</script>
<iframe id="same" srcdoc="<p>inner</p>"></iframe>
<iframe id="foreign" src="data:text/html,<p>outside</p>"></iframe>
</body></html>)HTML";

std::vector<std::pair<std::string, WindowEvent>> g_window_events;
std::map<std::string, int> g_served;  // page path -> requests for it

bool fixture_dispatch(std::string name, nlohmann::json args, std::function<void(CommandReply)> respond) {
  if (name == "echo") {
    respond(nlohmann::ordered_json(args));
  } else if (name == "text") {
    respond(nlohmann::ordered_json(args.value("t", std::string())));
  } else if (name == "fails") {
    respond(fail("nope"));
  } else if (name == "throws") {
    throw std::runtime_error("boom");
  } else if (name == "later") {
    std::thread([respond] {
      std::this_thread::sleep_for(50ms);
      respond(nlohmann::ordered_json("done"));
    }).detach();
  } else {
    return false;
  }
  return true;
}

// invoke() as a page calls it: {"ok": reply} or {"err": rejection}.
nlohmann::json invoke(WebKitWebView* view, const std::string& command, const std::string& args_js) {
  return call_js(view, "try { return { ok: await dunra.invoke('" + command + "', " + args_js +
                           ") }; } catch (e) { return { err: typeof e === 'string' ? e : 'thrown ' + e }; }");
}

class PageBridge : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(display_ready(10s));
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    ShellConfig config;
    for (const char* label : {"a", "b", "c"}) {
      WindowSpec spec;
      spec.label = label;
      spec.url = std::string(label) + ".html";
      spec.title = label;
      spec.own_web_process = std::string_view(label) == "b";  // as the overlay has
      spec.page_at_first_show = std::string_view(label) == "c";  // as settings has, beside "a"
      spec.background = "#0B090A";
      config.windows.push_back(spec);
    }
    config.serve = [](std::string_view path) -> std::optional<Asset> {
      ++g_served[std::string(path)];
      if (path == "/a.html" || path == "/b.html" || path == "/c.html") return Asset{kPage, "text/html"};
      return std::nullopt;
    };
    config.dispatcher = fixture_dispatch;
    config.page_operations = page_operations();
    config.on_window_event = [](std::string_view label, WindowEvent event) {
      g_window_events.emplace_back(std::string(label), event);
      shell_->hide_window(label);
    };
    config.version = "9.9.9";
    shell_ = new GtkShell(std::move(config));  // windows live as long as the process
    shell_->create_windows();
    // Until the page commits, the view shows its initial about:blank, which is "complete" at once
    // and has no bridge: wait for our own document with its bridge in place.
    for (const char* label : {"a", "b"}) {
      ASSERT_TRUE(spin_until([&] {
        return call_js(view(label), "return location.protocol === 'dunra:' && document.readyState === 'complete' && "
                                    "typeof window.dunra === 'object'") == true;
      }, 20s)) << label;
    }
  }
  static WebKitWebView* view(const char* label) { return shell_->web_view(label); }
  // What the screen shows at the centre of the window of `label`; nullopt while it is not mapped.
  static std::optional<unsigned long> screen_centre(const char* label) {
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view(label)));
    GdkWindow* native = gtk_widget_get_window(top);
    if (!native || !gdk_window_is_viewable(native)) return std::nullopt;
    int x = 0, y = 0;
    gdk_window_get_origin(native, &x, &y);
    Display* d = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(native));
    XImage* image = XGetImage(d, DefaultRootWindow(d), x + gdk_window_get_width(native) / 2,
                              y + gdk_window_get_height(native) / 2, 1, 1, AllPlanes, ZPixmap);
    if (!image) return std::nullopt;
    unsigned long pixel = XGetPixel(image, 0, 0) & 0xffffff;
    XDestroyImage(image);
    return pixel;
  }
  static GtkShell* shell_;
};
GtkShell* PageBridge::shell_ = nullptr;

TEST_F(PageBridge, CommandsReplyOrRejectWithThePlainText) {
  for (const char* label : {"a", "b"}) {
    SCOPED_TRACE(label);
    EXPECT_EQ(invoke(view(label), "echo", "{ x: 1, s: 'č' }"), (nlohmann::json{{"ok", {{"s", "č"}, {"x", 1}}}}));
    EXPECT_EQ(invoke(view(label), "echo", "undefined"), (nlohmann::json{{"ok", nlohmann::json::object()}}));
    EXPECT_EQ(invoke(view(label), "fails", "{}"), (nlohmann::json{{"err", "nope"}}));
    EXPECT_EQ(invoke(view(label), "x", "{}"), (nlohmann::json{{"err", "Command x not found"}}));
    EXPECT_EQ(invoke(view(label), "Echo", "{}"), (nlohmann::json{{"err", "Command Echo not found"}}));
    EXPECT_EQ(invoke(view(label), "later", "{}"), (nlohmann::json{{"ok", "done"}}));
    EXPECT_EQ(invoke(view(label), "throws", "{}"), (nlohmann::json{{"err", "boom"}}));
    EXPECT_EQ(call_js(view(label), "return await dunra.version()"), "9.9.9");
  }
}

// Long texts travel whole both ways: an argument sent ahead in parts (one cut falls inside a
// character outside the basic plane) and an answer the page fetches.
TEST_F(PageBridge, LongTextsTravelWholeBothWays) {
  const std::string script = R"JS(
    const t = "a".repeat(256 * 1024 - 1) + "\u{1F600}" + "č".repeat(300000) + "\"\\\n";
    const echoed = await dunra.invoke("echo", { t, n: 1 });
    const answered = await dunra.invoke("text", { t });
    return [echoed.t === t, echoed.n, answered === t, answered.length];
  )JS";
  EXPECT_EQ(call_js(view("a"), script), (nlohmann::json{true, 1, true, 256 * 1024 + 1 + 300000 + 3}));
}

TEST_F(PageBridge, EventsReachEveryWindowInCallOrder) {
  shell_->emit("test://event", 1);
  std::thread([] { shell_->emit("test://event", 2); }).join();
  shell_->emit("test://event", nlohmann::ordered_json{{"k", "v"}});
  shell_->emit("test://other", 4);
  nlohmann::json expected = {1, 2, {{"k", "v"}}};
  for (const char* label : {"a", "b"}) {
    EXPECT_TRUE(spin_until([&] { return call_js(view(label), "return received.length") == 3; }, 10s)) << label;
    EXPECT_EQ(call_js(view(label), "return received"), expected) << label;
  }
  // A page can stop listening.
  call_js(view("a"), "const off = await dunra.listen('test://once', () => received.push('once')); off(); return 0");
  shell_->emit("test://once", nullptr);
  shell_->emit("test://event", 5);
  EXPECT_TRUE(spin_until([&] { return call_js(view("a"), "return received.length") == 4; }, 10s));
  EXPECT_EQ(call_js(view("a"), "return received[3]"), 5);
}

// A payload too long to become a script string on the main thread (a whole list) is fetched by
// the page; the events before and after it still arrive in their order.
TEST_F(PageBridge, ALongEventPayloadArrivesWholeAndInOrder) {
  for (const char* label : {"a", "b"}) {
    ASSERT_EQ(call_js(view(label), "window.got = []; await dunra.listen('test://long', (e) => got.push(e.payload)); return 0"), 0);
  }
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (int i = 0; i < 30000; ++i) list.push_back({{"from", "slovo" + std::to_string(i)}, {"to", "Slovo č. " + std::to_string(i)}});
  ASSERT_GT(list.dump().size(), 256u * 1024);
  shell_->emit("test://long", 1);
  shell_->emit("test://long", list);
  shell_->emit("test://long", 3);
  const std::string seen = "return got.length === 3 ? [got[0], got[1].length, got[1][29999].to, got[2]] : got.length";
  for (const char* label : {"a", "b"}) {
    EXPECT_TRUE(spin_until([&] { return call_js(view(label), "return got.length") == 3; }, 10s)) << label;
    EXPECT_EQ(call_js(view(label), seen), (nlohmann::json{1, 30000, "Slovo č. 29999", 3})) << label;
  }
}

TEST_F(PageBridge, PagesGetNoOtherShellOperations) {
  EXPECT_EQ(call_js(view("a"), "return Object.keys(dunra).sort()"),
            (nlohmann::json{"check", "downloadAndInstall", "invoke", "listen", "relaunch", "version"}));
  // A shell without an updater refuses the update calls themselves; nothing reaches the commands.
  for (const char* call : {"check()", "downloadAndInstall(() => {})", "relaunch()"}) {
    EXPECT_EQ(call_js(view("a"), std::string("try { await dunra.") + call + "; return 'resolved'; } catch (e) { return e; }"),
              std::string("operation ") + std::string(call).substr(0, std::string(call).find('(')) + " not available");
  }
  // Only window.dunra's calls are answered: a message posted past it gets no operation at all.
  for (const char* op : {"emit", "exit", "tray", "set_size", "version", "invoke"}) {
    EXPECT_EQ(call_js(view("a"), std::string("return await window.webkit.messageHandlers.dunra.postMessage({ op: '") +
                                     op + "', command: 'echo' })"),
              (nlohmann::json{{"error", "the bridge answers only the application's own pages"}}));
  }
  // The bridge is given to the page itself, not to the frames inside it.
  EXPECT_EQ(call_js(view("a"), "return typeof document.getElementById('same').contentWindow.dunra"), "undefined");
}

// A sandboxed frame has an origin of its own and no window.dunra, but the message handler is
// there in every frame: what it posts must get no command's answer.
TEST_F(PageBridge, ASandboxedFrameInsideThePageGetsNoAnswer) {
  nlohmann::json heard = call_js(view("a"), R"JS(
    const frame = document.createElement("iframe");
    frame.sandbox = "allow-scripts";
    frame.srcdoc = `<script>
      const tell = (what) => parent.postMessage({ dunra: typeof window.dunra, ...what }, "*");
      window.webkit.messageHandlers.dunra.postMessage({ op: "invoke", command: "echo", args: { leaked: true } })
        .then((reply) => tell({ reply }), (e) => tell({ failed: String(e) }));
    <\/script>`;
    const heard = new Promise((resolve) => window.addEventListener("message", (e) => resolve(e.data), { once: true }));
    document.body.append(frame);
    const answer = await heard;
    frame.remove();
    return answer;)JS");
  EXPECT_EQ(heard, (nlohmann::json{{"dunra", "undefined"},
                                   {"reply", {{"error", "the bridge answers only the application's own pages"}}}}));
  EXPECT_EQ(invoke(view("a"), "echo", "{ a: 1 }"), (nlohmann::json{{"ok", {{"a", 1}}}})) << "the page itself is answered";
}

TEST_F(PageBridge, OtherOriginsAreNeverLoaded) {
  WebKitWebView* v = view("b");
  std::string own = webkit_web_view_get_uri(v);
  ASSERT_EQ(own, "dunra://app/b.html");
  // The page's own attempt, a load from outside, and a frame of another origin all stay put.
  call_js(v, "location.href = 'http://127.0.0.1:9/'; return 0");
  webkit_web_view_load_uri(v, "data:text/html,<script>window.dunra = 1</script>");
  spin_until([] { return false; }, 700ms);
  EXPECT_EQ(webkit_web_view_get_uri(v), own);
  EXPECT_EQ(call_js(v, "return typeof dunra.invoke"), "function");
  EXPECT_EQ(call_js(v, "return document.getElementById('foreign').contentDocument.location.href"), "about:blank");
  // No new windows either.
  EXPECT_EQ(call_js(v, "return window.open('dunra://app/a.html') === null"), true);
}

TEST_F(PageBridge, ClosingAWindowOnlyHidesIt) {
  shell_->show_window_now("a");
  EXPECT_EQ(shell_->is_window_visible("a"), true);
  gtk_window_close(GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view("a")))));
  EXPECT_TRUE(spin_until([] { return !g_window_events.empty(); }, 5s));
  EXPECT_EQ(g_window_events.back().first, "a");
  EXPECT_EQ(shell_->is_window_visible("a"), false);
  EXPECT_TRUE(shell_->has_window("a"));
  EXPECT_EQ(call_js(view("a"), "return typeof received"), "object");  // the page kept its state
}

TEST_F(PageBridge, PanelHintsAndScreen) {
  EXPECT_EQ(shell_->make_floating_panel("b"), PanelConversion::Converted);
  EXPECT_EQ(shell_->make_floating_panel("b"), PanelConversion::AlreadyPanel);
  EXPECT_EQ(shell_->make_floating_panel("nowhere"), PanelConversion::NoNativeWindow);
  auto monitor = shell_->primary_monitor("b");
  ASSERT_TRUE(monitor) << monitor.error();
  EXPECT_EQ(monitor->width, 1920);
  EXPECT_EQ(monitor->height, 1080);
  EXPECT_EQ(shell_->window_scale_factor("b"), 1.0);
  EXPECT_TRUE(shell_->window_outer_position("b"));
  EXPECT_FALSE(shell_->window_outer_position("nowhere"));
}

TEST_F(PageBridge, ViewsShareTheirContextWithoutAccelerationOrDevTools) {
  EXPECT_EQ(webkit_web_view_get_context(view("a")), webkit_web_view_get_context(view("b")));
  EXPECT_TRUE(webkit_web_context_is_ephemeral(webkit_web_view_get_context(view("a"))));
  for (const char* label : {"a", "b"}) {
    WebKitSettings* settings = webkit_web_view_get_settings(view(label));
    EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(settings), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
#ifdef NDEBUG
    EXPECT_FALSE(webkit_settings_get_enable_developer_extras(settings));
#else
    EXPECT_TRUE(webkit_settings_get_enable_developer_extras(settings));
#endif
  }
}

TEST_F(PageBridge, ADialogOpenInOneWindowStopsNoScriptOfAWindowWithItsOwnProcess) {
  static WebKitScriptDialog* open_dialog = nullptr;
  gulong handler = g_signal_connect(view("a"), "script-dialog", G_CALLBACK(+[](WebKitWebView*, WebKitScriptDialog* d, gpointer) {
                                      open_dialog = webkit_script_dialog_ref(d);  // answered later, as a user would
                                      return TRUE;
                                    }),
                                    nullptr);
  webkit_web_view_evaluate_javascript(view("a"), "confirm('?')", -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(spin_until([] { return open_dialog != nullptr; }, 10s));
  EXPECT_EQ(call_js(view("b"), "return 1 + 1"), 2);
  webkit_script_dialog_confirm_set_confirmed(open_dialog, FALSE);
  webkit_script_dialog_close(open_dialog);
  webkit_script_dialog_unref(open_dialog);
  open_dialog = nullptr;
  g_signal_handler_disconnect(view("a"), handler);
  EXPECT_EQ(call_js(view("a"), "return 2 + 2"), 4);
}

TEST_F(PageBridge, APageWhoseWebProcessEndedIsLoadedAgain) {
  call_js(view("b"), "window.before = 1; return 0");
  webkit_web_view_terminate_web_process(view("b"));
  EXPECT_TRUE(spin_until([] {
    return call_js(view("b"), "return location.protocol === 'dunra:' && document.readyState === 'complete' && "
                              "typeof window.dunra === 'object' && typeof window.before === 'undefined'") == true;
  }, 20s));
}

TEST_F(PageBridge, APageLoadedAtItsFirstShowIsAskedForOnlyThenAndGetsTheEventsSentFromTheShowOn) {
  auto loaded = [](const char* label) {
    return spin_until([&] {
      return call_js(view(label), "return location.protocol === 'dunra:' && document.readyState === 'complete' && "
                                  "typeof window.dunra === 'object'") == true;
    }, 20s);
  };
  EXPECT_EQ(g_served["/c.html"], 0);
  EXPECT_EQ(webkit_web_view_get_uri(view("c")), nullptr);
  // Events meanwhile reach the loaded pages only; the web process that "c" shares with "a"
  // ending loads "a" again, not "c".
  shell_->emit("test://event", "before");
  EXPECT_TRUE(spin_until([] { return call_js(view("a"), "return received.includes('before')") == true; }, 10s));
  webkit_web_view_terminate_web_process(view("a"));
  EXPECT_TRUE(spin_until([] { return call_js(view("a"), "return typeof window.received === 'object' && "
                                                        "!received.includes('before')") == true; }, 20s));
  ASSERT_TRUE(loaded("a"));
  EXPECT_EQ(g_served["/c.html"], 0);
  EXPECT_EQ(webkit_web_view_get_uri(view("c")), nullptr);

  // From its first show until its page painted, the window shows the page's dark background.
  // An event sent right after the show (as the sign-in prompt sends one) waits for the load.
  shell_->show_window_now("c");
  shell_->emit("test://event", "while loading");
  std::vector<unsigned long> shown;
  auto sample = [&] {
    if (auto pixel = screen_centre("c")) shown.push_back(*pixel);
  };
  spin_until([&] {
    sample();
    return !shown.empty() && webkit_web_view_get_uri(view("c")) && !webkit_web_view_is_loading(view("c"));
  }, 20s);
  ASSERT_TRUE(loaded("c"));
  call_js(view("c"), "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return 0");
  sample();
  ASSERT_FALSE(shown.empty());
  auto light = [](unsigned long pixel) { return std::max({pixel >> 16, (pixel >> 8) & 0xff, pixel & 0xff}) >= 0x20; };
  EXPECT_EQ(std::ranges::count_if(shown, light), 0) << "of " << shown.size() << " samples";
  EXPECT_EQ(shown.back(), 0x0b090au);
  EXPECT_EQ(g_served["/c.html"], 1);
  EXPECT_EQ(invoke(view("c"), "echo", "{ x: 1 }"), (nlohmann::json{{"ok", {{"x", 1}}}}));
  EXPECT_TRUE(spin_until([] { return call_js(view("c"), "return received") == nlohmann::json{"while loading"}; }, 10s))
      << call_js(view("c"), "return received").dump();
  shell_->emit("test://event", "after");
  const nlohmann::json both{"while loading", "after"};
  EXPECT_TRUE(spin_until([&] { return call_js(view("c"), "return received") == both; }, 10s));
  // Shown again, it keeps its page.
  shell_->hide_window("c");
  shell_->show_window_now("c");
  EXPECT_EQ(call_js(view("c"), "return received"), both);
  EXPECT_EQ(g_served["/c.html"], 1);
  shell_->hide_window("c");
}

TEST_F(PageBridge, WorkPostedOnTheMainThreadWaitsBehindWorkPostedBefore) {
  std::vector<int> order;
  std::thread([&] { shell_->post_main([&] { order.push_back(1); }); }).join();
  shell_->post_main([&] { order.push_back(2); });
  EXPECT_TRUE(order.empty());
  EXPECT_TRUE(spin_until([&] { return order.size() == 2; }, 5s));
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

// Every event reaches the pages as a function's arguments: they must be freed once it ran.
TEST_F(PageBridge, APageFunctionsArgumentsAreFreedOnceItRan) {
  struct Call {
    std::string serialised;
    bool freed = false;
    std::optional<double> result;
  } call;
  GVariantDict dict;
  g_variant_dict_init(&dict, nullptr);
  g_variant_dict_insert(&dict, "word", "s", "ahoj");
  GVariant* built = g_variant_ref_sink(g_variant_dict_end(&dict));
  call.serialised.assign(static_cast<const char*>(g_variant_get_data(built)), g_variant_get_size(built));
  g_variant_unref(built);
  // The same dictionary over bytes of our own, which tell when the last variant holding them goes.
  GBytes* bytes = g_bytes_new_with_free_func(call.serialised.data(), call.serialised.size(),
                                             [](gpointer data) { static_cast<Call*>(data)->freed = true; }, &call);
  GVariant* arguments = g_variant_new_from_bytes(G_VARIANT_TYPE_VARDICT, bytes, TRUE);
  g_bytes_unref(bytes);
  ASSERT_TRUE(g_variant_is_floating(arguments));
  call_page_function(view("a"), "return word.length", arguments,
                     [](GObject* source, GAsyncResult* result, gpointer data) {
                       JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                           WEBKIT_WEB_VIEW(source), result, nullptr);
                       if (value) static_cast<Call*>(data)->result = jsc_value_to_double(value);
                       if (value) g_object_unref(value);
                     },
                     &call);
  EXPECT_TRUE(spin_until([&] { return call.result.has_value(); }, 10s));
  EXPECT_EQ(call.result, 4);
  EXPECT_TRUE(spin_until([&] { return call.freed; }, 2s));
}

TEST(PagePermissions, OnlyTheRecordingWindowsOwnPageGetsTheMicrophoneAndNothingElse) {
  struct Case {
    bool window_records;
    const char* uri;
    bool audio, video_or_screen, allowed;
  } cases[] = {
      {true, "dunra://app/onboarding.html", true, false, true},
      {false, "dunra://app/menu.html", true, false, false},
      {false, "dunra://app/onboarding.html", true, false, false},
      {true, "dunra://app/onboarding.html", true, true, false},
      {true, "dunra://app/onboarding.html", false, true, false},
      {true, "https://example.com/", true, false, false},
      {true, nullptr, true, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(microphone_allowed(c.window_records, c.uri, c.audio, c.video_or_screen), c.allowed)
        << c.window_records << " " << (c.uri ? c.uri : "null") << " " << c.audio << c.video_or_screen;
  }
}

// Another X client that owns the clipboard and answers its readers from a thread of its own.
class ForeignClipboardOwner {
 public:
  explicit ForeignClipboardOwner(std::string text) : text_(std::move(text)) {
    display_ = XOpenDisplay(nullptr);
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
    utf8_ = XInternAtom(display_, "UTF8_STRING", False);
    targets_ = XInternAtom(display_, "TARGETS", False);
    XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
    XSync(display_, False);
    thread_ = std::thread([this] { serve(); });
  }
  ~ForeignClipboardOwner() {
    stop_ = true;
    thread_.join();
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd ready{ConnectionNumber(display_), POLLIN, 0};
      poll(&ready, 1, 20);
      while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == SelectionRequest) answer(event.xselectionrequest);
      }
    }
  }
  void answer(const XSelectionRequestEvent& request) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    Atom property = request.property != None ? request.property : request.target;
    if (request.target == utf8_) {
      XChangeProperty(display_, request.requestor, property, utf8_, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(text_.data()), int(text_.size()));
      reply.property = property;
    } else if (request.target == targets_) {
      Atom offered[] = {targets_, utf8_};
      XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(offered), 2);
      reply.property = property;
    }
    XSendEvent(display_, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
    XFlush(display_);
  }

  std::string text_;
  Display* display_ = nullptr;
  Window window_ = 0;
  Atom clipboard_ = 0, utf8_ = 0, targets_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST_F(PageBridge, AClipboardReadOnTheMainThreadServesTheLoopUntilTheOwnerAnswers) {
  ForeignClipboardOwner owner("z jiného programu");
  GtkTextClipboard clipboard;
  App app;
  app.shell = shell_;
  app.clipboard = &clipboard;
  EXPECT_EQ(read_clipboard_text(app), "z jiného programu");
}

}  // namespace
}  // namespace dunra::desktop_test
