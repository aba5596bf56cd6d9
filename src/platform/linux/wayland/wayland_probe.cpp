#include "platform/linux/wayland/wayland_probe.h"

#include <gio/gio.h>
#include <sys/stat.h>
#include <wayland-client.h>

#include <cstdlib>

#include "platform/linux/wayland/wayland_globals.h"

namespace dunra {

namespace {

bool names_socket(const char* path) {
  struct stat st {};
  return path && *path && stat(path, &st) == 0 && S_ISSOCK(st.st_mode);
}

// Whether `name` has an owner on the session bus; false without a bus.
bool on_session_bus(GDBusConnection* bus, const char* name) {
  if (!bus) return false;
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  if (!reply) return false;
  gboolean owned = false;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

}  // namespace

std::optional<WaylandSession> probe_wayland_session() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return std::nullopt;
  WaylandSession session;
  bool answered =
      for_each_global(display, [&](const WaylandGlobal& global) { session.globals.emplace(global.interface); });
  wl_display_disconnect(display);
  if (!answered) return std::nullopt;
  session.sway_ipc = names_socket(std::getenv("SWAYSOCK"));
  const char* x = std::getenv("DISPLAY");
  session.x_display = x && *x;
  if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
    session.kglobalaccel = on_session_bus(bus, "org.kde.kglobalaccel");
    session.kwin = on_session_bus(bus, "org.kde.KWin");
    g_object_unref(bus);
  }
  return session;
}

}  // namespace dunra
