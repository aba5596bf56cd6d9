#include "platform/linux/gtk_shell.h"

#include <glib-unix.h>
#include <gtk-layer-shell.h>
#include <unistd.h>

#include <cmath>

#include "platform/linux/x11/content_shape.h"
#include "platform/linux/sni_tray.h"

namespace dunra {
namespace {

gboolean run_posted(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

constexpr std::size_t kHeldEventsLimit = 256;

// A parked answer's bytes go to the page as they are, read by WebKit in pieces.
void serve_parked_reply(WebKitURISchemeRequest* request, std::string text) {
  auto* held = new std::string(std::move(text));
  GBytes* bytes = g_bytes_new_with_free_func(held->data(), held->size(), [](gpointer s) { delete static_cast<std::string*>(s); }, held);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_content_type(response, "text/plain; charset=utf-8");
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void serve_page(WebKitURISchemeRequest* request, gpointer data) {
  const ShellConfig& config = *static_cast<const ShellConfig*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (auto parked = take_parked_reply(path ? path : "")) return serve_parked_reply(request, std::move(*parked));
  std::optional<Asset> asset = config.serve ? config.serve(path ? path : "") : std::nullopt;
  if (!asset) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such page");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  gsize size = asset->bytes.size();
  GBytes* bytes = g_bytes_new(asset->bytes.data(), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_content_type(response, asset->mime.c_str());
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void paint_background(GtkWidget* window, const std::string& colour) {
  GtkCssProvider* css = gtk_css_provider_new();
  std::string rule = "window { background-color: " + colour + "; }";
  gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* call = static_cast<std::function<void()>*>(data);
  (*call)();
  return TRUE;  // windows are never destroyed
}

// `data` is the window's spec: whether it records is a matter of the window, not of the page.
gboolean on_permission(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
  bool allowed = false;
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    allowed = microphone_allowed(static_cast<const WindowSpec*>(data)->microphone, webkit_web_view_get_uri(view),
                                 webkit_user_media_permission_is_for_audio_device(media),
                                 webkit_user_media_permission_is_for_video_device(media) ||
                                     webkit_user_media_permission_is_for_display_device(media));
  }
  if (allowed) webkit_permission_request_allow(request);
  else webkit_permission_request_deny(request);
  return TRUE;
}

}  // namespace

void GtkShell::load_page(Window& w) {
  w.page = Window::Page::kLoading;
  std::string uri = std::string(kPageOrigin) + w.spec.url;
  webkit_web_view_load_uri(w.view, uri.c_str());
}

// Events that came while the page loaded reach its listeners once the load has ended: the page
// reads what it shows at its load, but an event sent just after the show that started the load
// (the sign-in prompt's) would otherwise meet a document without them.
void GtkShell::page_finished_loading(Window& w) {
  if (w.page == Window::Page::kNotAsked) return;
  w.page = Window::Page::kLoaded;
  while (!w.held_events.empty()) {
    auto [event, payload] = std::move(w.held_events.front());
    w.held_events.pop_front();
    deliver_event(w.view, event, payload);
  }
}

GtkShell::GtkShell(ShellConfig config, UnfocusedWindowKind unfocused,
                   std::function<void(unsigned keycode, bool down)> own_keys, FrontOutputCorner front_output)
    : config_(std::move(config)),
      unfocused_(unfocused),
      own_keys_(std::move(own_keys)),
      front_output_(std::move(front_output)),
      main_thread_(std::this_thread::get_id()) {
  bridge_.dispatcher = config_.dispatcher;
  bridge_.page_operations = config_.page_operations;
  bridge_.version = config_.version;
  bridge_.updates = config_.updates;
  bridge_.post_main = [this](std::function<void()> fn) { return post_main(std::move(fn)); };
  bridge_.log = config_.log;
  for (const WindowSpec& spec : config_.windows) {
    windows_.push_back(std::make_unique<Window>(Window{spec}));
  }
}

GtkShell::~GtkShell() = default;  // the windows live as long as the process

bool GtkShell::on_main_thread() const { return std::this_thread::get_id() == main_thread_; }

// Always queued, also from the main thread: work posted there must not overtake work that other
// threads posted earlier and that still waits for the loop.
bool GtkShell::post_main(std::function<void()> fn) {
  if (!loop_alive_.load()) return false;
  // An idle source always queues (g_main_context_invoke would run fn here while the loop is idle).
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(fn)), free_posted);
  return true;
}

bool GtkShell::serve_main_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  // A ticking source bounds each blocking iteration, so the deadline is seen in time.
  guint tick = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool held = done();
  while (!held && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
    held = done();
  }
  g_source_remove(tick);
  return held;
}

// Events queue up and leave in call order, so an emit on the main thread cannot overtake one
// that another thread made earlier and that still waits for the loop. The payload becomes its
// text on the emitting thread: a whole list is many megabytes.
bool GtkShell::emit(std::string_view event, const nlohmann::ordered_json& payload) {
  if (!loop_alive_.load()) return false;
  std::string text = event_payload_text(payload);
  {
    std::lock_guard lock(events_mutex_);
    pending_events_.emplace_back(std::string(event), std::move(text));
  }
  return post_main([this] { deliver_pending_events(); });
}

void GtkShell::deliver_pending_events() {
  for (;;) {
    std::pair<std::string, std::string> next;
    {
      std::lock_guard lock(events_mutex_);
      if (pending_events_.empty()) return;
      next = std::move(pending_events_.front());
      pending_events_.pop_front();
    }
    const std::string& payload = next.second;
    for (auto& w : windows_) {
      if (!w->view || w->page == Window::Page::kNotAsked) continue;
      if (w->page == Window::Page::kLoaded) {
        deliver_event(w->view, next.first, payload);
      } else {
        // A load that never ends (a hung web process) must not hold events without bound.
        if (w->held_events.size() == kHeldEventsLimit) w->held_events.pop_front();
        w->held_events.emplace_back(next.first, payload);
      }
    }
  }
}

void GtkShell::create_context() {
  // Nothing the pages keep lasts, so WebKit gets no folders of its own at all.
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(context_, kPageScheme, serve_page, &config_, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context_),
                                                        kPageScheme);
}

void GtkShell::create_window(Window& w, WebKitWebView* related) {
  const WindowSpec& spec = w.spec;
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // The onboarding measures the microphone (the permission check lets only its window have it);
  // the overlay plays its tones without a gesture, as its window never takes the focus.
  webkit_settings_set_enable_media_stream(settings, TRUE);
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
#ifndef NDEBUG
  webkit_settings_set_enable_developer_extras(settings, TRUE);
#endif
  WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  WebKitUserContentManager* content = make_bridge_content(&bridge_, &w.view);
  GObject* view = related ? G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings", settings,
                                                  "user-content-manager", content, "website-policies", policies,
                                                  nullptr))
                          : G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "settings", settings,
                                                  "user-content-manager", content, "website-policies", policies,
                                                  nullptr));
  g_object_unref(settings);
  g_object_unref(policies);
  g_object_unref(content);
  w.view = WEBKIT_WEB_VIEW(view);
  refuse_foreign_navigation(w.view);
  g_signal_connect(w.view, "permission-request", G_CALLBACK(on_permission), &w.spec);
  g_signal_connect(w.view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     if (event == WEBKIT_LOAD_FINISHED) page_finished_loading(*static_cast<Window*>(data));
                   }),
                   &w);
  // A crashed or killed web process leaves its views blank: those that had a page load it again.
  g_signal_connect(w.view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
                     auto& window = *static_cast<Window*>(data);
                     if (window.page != Window::Page::kNotAsked) load_page(window);
                   }),
                   &w);

  bool popup = !spec.focus && (unfocused_ == UnfocusedWindowKind::kOverrideRedirect ||
                               unfocused_ == UnfocusedWindowKind::kNone);
  GtkWindow* window = GTK_WINDOW(gtk_window_new(popup ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL));
  w.window = GTK_WIDGET(window);
  if (is_layer(w)) {
    // Placed by its top and left margins on the output it is set on (set_window_physical_position).
    gtk_layer_init_for_window(window);
    gtk_layer_set_layer(window, GTK_LAYER_SHELL_LAYER_OVERLAY);
    gtk_layer_set_keyboard_mode(window, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
    gtk_layer_set_namespace(window, "dunra-overlay");
    gtk_layer_set_exclusive_zone(window, -1);
    gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_TOP, TRUE);
    gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_LEFT, TRUE);
  }
  gtk_window_set_title(window, spec.title.c_str());
  gtk_window_set_default_size(window, spec.size.width, spec.size.height);
  if (!spec.resizable) {
    gtk_widget_set_size_request(GTK_WIDGET(w.view), spec.size.width, spec.size.height);
    gtk_window_set_resizable(window, FALSE);
  }
  if (spec.min_size) {
    GdkGeometry hints{};
    hints.min_width = spec.min_size->width;
    hints.min_height = spec.min_size->height;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (spec.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_window_set_decorated(window, spec.decorations);
  if (spec.transparent) {
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(w.window))) {
      gtk_widget_set_visual(w.window, rgba);
    }
    gtk_widget_set_app_paintable(w.window, TRUE);
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(w.view, &clear);
    shape_to_content_without_compositor(w.window, w.view);
  } else if (GdkRGBA background; gdk_rgba_parse(&background, spec.background.c_str())) {
    // A page loaded at the window's first show paints a moment after it: until then the window
    // and the view show the page's colour, not the theme's light one.
    webkit_web_view_set_background_color(w.view, &background);
    paint_background(w.window, spec.background);
  }
  gtk_window_set_keep_above(window, spec.always_on_top);
  gtk_window_set_skip_taskbar_hint(window, spec.skip_taskbar);
  gtk_window_set_skip_pager_hint(window, spec.skip_taskbar);
  gtk_window_set_accept_focus(window, spec.focus);
  gtk_window_set_focus_on_map(window, spec.focus);

  auto* close = new std::function<void()>([this, label = spec.label] {
    if (config_.on_window_event) config_.on_window_event(label, WindowEvent::CloseRequested);
  });
  g_signal_connect_data(w.window, "delete-event", G_CALLBACK(on_delete), close,
                        [](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); },
                        GConnectFlags{});
  if (own_keys_) {
    // Heard before the page gets them, and passed on to it.
    auto heard = +[](GtkWidget*, GdkEventKey* key, gpointer data) -> gboolean {
      (*static_cast<std::function<void(unsigned, bool)>*>(data))(key->hardware_keycode, key->type == GDK_KEY_PRESS);
      return FALSE;
    };
    g_signal_connect(w.window, "key-press-event", G_CALLBACK(heard), &own_keys_);
    g_signal_connect(w.window, "key-release-event", G_CALLBACK(heard), &own_keys_);
  }
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(w.view));
  gtk_widget_show(GTK_WIDGET(w.view));
  gtk_widget_realize(w.window);
  if (!spec.page_at_first_show) load_page(w);
}

// Views related to one another share a web process; a window that asks for its own gets one,
// so that a page blocked in another window (a confirm() dialog) cannot stop its scripts.
void GtkShell::create_windows() {
  if (context_) return;
  create_context();
  WebKitWebView* shared = nullptr;
  for (auto& w : windows_) {
    if (w->spec.own_web_process) {
      create_window(*w, nullptr);
      continue;
    }
    create_window(*w, shared);
    if (!shared) shared = w->view;
  }
}

WebKitWebView* GtkShell::web_view(std::string_view label) {
  Window* w = find(label);
  return w ? w->view : nullptr;
}

GtkShell::Window* GtkShell::find(std::string_view label) {
  for (auto& w : windows_) {
    if (w->spec.label == label && w->window) return w.get();
  }
  return nullptr;
}

bool GtkShell::has_window(std::string_view label) { return find(label) != nullptr; }

void GtkShell::show_window_now(std::string_view label) {
  Window* w = find(label);
  if (!w) return;
  if (w->page == Window::Page::kNotAsked) load_page(*w);
  GtkWindow* window = GTK_WINDOW(w->window);
  gtk_window_deiconify(window);
  gtk_widget_show(w->window);
  if (w->spec.focus) gtk_window_present(window);
  last_shown_ = w->spec.label;
}

void GtkShell::activate_app() {
  // X11 has no application to activate: raise the window shown last, when it is still shown.
  Window* w = find(last_shown_);
  if (w && gtk_widget_get_visible(w->window) && w->spec.focus) {
    gtk_window_present_with_time(GTK_WINDOW(w->window), GDK_CURRENT_TIME);
  }
}

void GtkShell::hide_window(std::string_view label) {
  if (Window* w = find(label)) gtk_widget_hide(w->window);
}

std::optional<bool> GtkShell::is_window_visible(std::string_view label) {
  Window* w = find(label);
  if (!w) return std::nullopt;
  return gtk_widget_get_visible(w->window) != FALSE;
}

Result<MonitorInfo> GtkShell::primary_monitor(std::string_view label) {
  Window* w = find(label);
  if (!w) return fail("no window " + std::string(label));
  GdkDisplay* display = gtk_widget_get_display(w->window);
  GdkMonitor* monitor = nullptr;
  if (auto corner = front_output_ ? front_output_() : std::nullopt) {
    monitor = gdk_display_get_monitor_at_point(display, corner->first, corner->second);
  }
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return fail("no monitor");
  GdkRectangle geometry;
  gdk_monitor_get_geometry(monitor, &geometry);
  int scale = gdk_monitor_get_scale_factor(monitor);
  return MonitorInfo{geometry.x * scale, geometry.y * scale, geometry.width * scale, geometry.height * scale,
                     static_cast<double>(scale)};
}

void GtkShell::set_window_logical_size(std::string_view label, double width, double height) {
  Window* w = find(label);
  if (!w) return;
  int wi = static_cast<int>(std::lround(width)), he = static_cast<int>(std::lround(height));
  if (!w->spec.resizable) gtk_widget_set_size_request(GTK_WIDGET(w->view), wi, he);
  gtk_window_resize(GTK_WINDOW(w->window), wi, he);
}

void GtkShell::set_window_physical_position(std::string_view label, int x, int y) {
  Window* w = find(label);
  if (!w) return;
  int scale = std::max(1, gtk_widget_get_scale_factor(w->window));
  if (!is_layer(*w)) {
    gtk_window_move(GTK_WINDOW(w->window), x / scale, y / scale);
    return;
  }
  GdkDisplay* display = gtk_widget_get_display(w->window);
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x / scale, y / scale);
  if (!monitor) return;
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  GtkWindow* window = GTK_WINDOW(w->window);
  gtk_layer_set_monitor(window, monitor);
  gtk_layer_set_margin(window, GTK_LAYER_SHELL_EDGE_LEFT, x / scale - area.x);
  gtk_layer_set_margin(window, GTK_LAYER_SHELL_EDGE_TOP, y / scale - area.y);
}

double GtkShell::window_scale_factor(std::string_view label) {
  Window* w = find(label);
  return w ? gtk_widget_get_scale_factor(w->window) : 0.0;
}

Result<WindowPosition> GtkShell::window_outer_position(std::string_view label) {
  Window* w = find(label);
  if (!w) return fail("no window " + std::string(label));
  if (is_layer(*w)) return fail("a Wayland layer surface has no position the compositor reports");
  GdkWindow* native = gtk_widget_get_window(w->window);
  if (!native) return fail("the window is not realised");
  int scale = gtk_widget_get_scale_factor(w->window);
  if (!gtk_widget_get_mapped(w->window)) {
    // Not shown yet: the place it will be mapped at.
    int x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(w->window), &x, &y);
    return WindowPosition{x * scale, y * scale};
  }
  GdkRectangle frame;
  gdk_window_get_frame_extents(native, &frame);
  return WindowPosition{frame.x * scale, frame.y * scale};
}

PanelConversion GtkShell::make_floating_panel(std::string_view label) {
  Window* w = find(label);
  if (!w || !gtk_widget_get_realized(w->window)) return PanelConversion::NoNativeWindow;
  GtkWindow* window = GTK_WINDOW(w->window);
  // The hints are applied again each time: a window manager may drop them when it restarts.
  if (!gtk_widget_get_mapped(w->window)) gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_UTILITY);
  gtk_window_set_keep_above(window, TRUE);
  gtk_window_set_skip_taskbar_hint(window, TRUE);
  gtk_window_set_skip_pager_hint(window, TRUE);
  gtk_window_set_accept_focus(window, FALSE);
  gtk_window_set_focus_on_map(window, FALSE);
  gtk_window_stick(window);
  if (w->panel) return PanelConversion::AlreadyPanel;
  w->panel = true;
  return PanelConversion::Converted;
}

void GtkShell::order_front(std::string_view label) {
  Window* w = find(label);
  if (!w || !gtk_widget_get_visible(w->window)) return;
  if (GdkWindow* native = gtk_widget_get_window(w->window)) gdk_window_raise(native);
}

Result<void> GtkShell::build_tray(const TraySpec& spec, std::function<void(std::string_view id)> on_menu,
                                  std::function<void(const TrayEvent&)> on_event) {
  auto tray = SniTray::create(spec, std::move(on_menu), std::move(on_event), config_.log);
  if (!tray) return fail(tray.error());
  tray_ = std::move(*tray);
  return {};
}

Result<std::filesystem::path> GtkShell::resource_dir() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail("the program's folder cannot be found: " + ec.message());
  return resource_dir_of(exe);
}

Result<std::filesystem::path> GtkShell::resource_dir_of(const std::filesystem::path& executable) {
  // Installed: the program's own folder (<prefix>/lib/dunra); in the build tree the sources.
  std::error_code ec;
  for (auto dir : {executable.parent_path(), std::filesystem::path(DUNRA_SOURCE_DIR)}) {
    if (std::filesystem::is_directory(dir / "legal", ec)) return dir;
  }
  return fail("the resource folder cannot be found");
}

void GtkShell::request_exit(int code) {
  bool posted = post_main([this, code] {
    exit_code_ = code;
    if (gtk_main_level() > 0) gtk_main_quit();
  });
  if (!posted) _exit(code);
}

Result<int> GtkShell::run(std::function<Result<void>()> setup) {
  create_windows();
  if (auto ok = setup(); !ok) {
    loop_alive_ = false;
    return fail(ok.error());
  }
  // A logout, `systemctl --user stop` or Ctrl+C quit as the tray's "quit" does: the loop ends
  // and the exit's clean-ups run.
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    g_unix_signal_add(signal, +[](gpointer shell) -> gboolean {
      static_cast<GtkShell*>(shell)->request_exit(0);
      return G_SOURCE_CONTINUE;
    }, this);
  }
  gtk_main();
  loop_alive_ = false;
  return exit_code_;
}

}  // namespace dunra
