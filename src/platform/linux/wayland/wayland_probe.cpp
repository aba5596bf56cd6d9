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

// Whether the desktop portal offers RemoteDesktop; asking starts the portal when it is not running.
bool portal_offers_remote_desktop(GDBusConnection* bus) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.DBus.Properties",
      "Get", g_variant_new("(ss)", "org.freedesktop.portal.RemoteDesktop", "version"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (reply) g_variant_unref(reply);
  return reply != nullptr;
}

}  // namespace

bool names_gnome(const char* desktops) {
  if (!desktops) return false;
  gchar** names = g_strsplit(desktops, ":", -1);
  bool gnome = false;
  for (gchar** name = names; *name; ++name) gnome = gnome || g_ascii_strcasecmp(*name, "GNOME") == 0;
  g_strfreev(names);
  return gnome;
}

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
    session.gnome = on_session_bus(bus, "org.gnome.Shell") || on_session_bus(bus, "org.gnome.Mutter.DisplayConfig") ||
                    on_session_bus(bus, "org.gnome.Mutter.RemoteDesktop");
    // The portal is only the last way to type keys: it is not started where another is offered.
    if (!session.globals.contains("org_kde_kwin_fake_input") &&
        !session.globals.contains("zwp_virtual_keyboard_manager_v1") &&
        !hidden_by_test("org.freedesktop.portal.RemoteDesktop")) {
      session.remote_desktop_portal = portal_offers_remote_desktop(bus);
    }
    g_object_unref(bus);
  }
  session.gnome = session.gnome || names_gnome(std::getenv("XDG_CURRENT_DESKTOP"));
  return session;
}

}  // namespace dunra
