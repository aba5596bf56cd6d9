#include "platform/linux/x11/content_shape.h"

namespace dunra {

namespace {

// How often a shown window's page is read again: the pill changes its outline with its state.
constexpr guint kSnapshotEveryMs = 150;

struct ShapedWindow {
  GtkWidget* window;
  WebKitWebView* view;
  guint timer = 0;
  bool snapshot_pending = false;
  cairo_region_t* shape = nullptr;  // the shape set last; null when unshaped
};

bool needs_shape(const ShapedWindow& s) {
  return gtk_widget_get_mapped(s.window) && !gdk_screen_is_composited(gtk_widget_get_screen(s.window));
}

void set_shape(ShapedWindow& s, cairo_region_t* region) {
  if (s.shape && region && cairo_region_equal(s.shape, region)) {
    cairo_region_destroy(region);
    return;
  }
  gtk_widget_shape_combine_region(s.window, region);
  if (s.shape) cairo_region_destroy(s.shape);
  s.shape = region;
}

void on_snapshot(GObject* view, GAsyncResult* result, gpointer data) {
  auto& s = *static_cast<ShapedWindow*>(data);
  s.snapshot_pending = false;
  GError* error = nullptr;
  cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (!surface) {
    g_clear_error(&error);
    return;
  }
  // The pixels more than half opaque.
  if (needs_shape(s)) set_shape(s, gdk_cairo_region_create_from_surface(surface));
  cairo_surface_destroy(surface);
}

gboolean read_page(gpointer data) {
  auto& s = *static_cast<ShapedWindow*>(data);
  if (!s.snapshot_pending) {
    s.snapshot_pending = true;
    webkit_web_view_get_snapshot(s.view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_TRANSPARENT_BACKGROUND,
                                 nullptr, on_snapshot, &s);
  }
  return G_SOURCE_CONTINUE;
}

// The page draws for the window it is in: cut to its pixels, without a compositor, it draws no
// shadow, whose partly clear pixels would show as a dark band.
void tell_page(const ShapedWindow& s) {
  const bool cut = !gdk_screen_is_composited(gtk_widget_get_screen(s.window));
  webkit_web_view_evaluate_javascript(
      s.view,
      cut ? "document.documentElement.classList.add('no-compositor')"
          : "document.documentElement.classList.remove('no-compositor')",
      -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void follow(ShapedWindow& s) {
  tell_page(s);
  if (needs_shape(s)) {
    if (!s.timer) {
      read_page(&s);
      s.timer = g_timeout_add(kSnapshotEveryMs, read_page, &s);
    }
    return;
  }
  if (s.timer) {
    g_source_remove(s.timer);
    s.timer = 0;
  }
  // Shown under a compositor, the page's clear pixels are clear: no shape. A hidden window keeps
  // its shape, so that it shows no black box when shown again.
  if (gtk_widget_get_mapped(s.window) || gdk_screen_is_composited(gtk_widget_get_screen(s.window))) {
    set_shape(s, nullptr);
  }
}

void follow_signal(gpointer data) { follow(*static_cast<ShapedWindow*>(data)); }

}  // namespace

void shape_to_content_without_compositor(GtkWidget* window, WebKitWebView* view) {
  auto* s = new ShapedWindow{window, view};  // lives as long as the window, that is the process
  auto changed = G_CALLBACK(+[](GObject*, gpointer data) { follow_signal(data); });
  g_signal_connect(gtk_widget_get_screen(window), "composited-changed", changed, s);
  g_signal_connect_after(window, "map", changed, s);
  g_signal_connect_after(window, "unmap", changed, s);
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     if (event == WEBKIT_LOAD_FINISHED) tell_page(*static_cast<ShapedWindow*>(data));
                   }),
                   s);
}

}  // namespace dunra
