#include "platform/linux/sni_tray.h"

#include <libdbusmenu-glib/dbusmenu-glib.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace dunra {
namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";

constexpr const char* kItemXml = R"XML(<node>
 <interface name="org.kde.StatusNotifierItem">
  <property name="Category" type="s" access="read"/>
  <property name="Id" type="s" access="read"/>
  <property name="Title" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="WindowId" type="i" access="read"/>
  <property name="IconName" type="s" access="read"/>
  <property name="IconPixmap" type="a(iiay)" access="read"/>
  <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
  <property name="ItemIsMenu" type="b" access="read"/>
  <property name="Menu" type="o" access="read"/>
  <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
  <signal name="NewIcon"/>
  <signal name="NewToolTip"/>
  <signal name="NewStatus"><arg name="status" type="s"/></signal>
 </interface>
</node>)XML";

}  // namespace

struct SniTray::State {
  TraySpec spec;
  std::function<void(std::string_view)> on_menu;
  std::function<void(const TrayEvent&)> on_event;
  std::function<void(std::string_view)> log;
  std::string bus_name;
  GDBusConnection* bus = nullptr;
  GDBusNodeInfo* node = nullptr;
  guint object_id = 0;
  guint owner_id = 0;
  guint watch_id = 0;
  DbusmenuServer* menu_server = nullptr;
  DbusmenuMenuitem* menu_root = nullptr;
  std::vector<std::string> item_ids;  // indexed by the order of the menu
};

namespace {

using State = SniTray::State;

void log_line(const std::function<void(std::string_view)>& log, const std::string& line) {
  if (log) log(line);
}

// ARGB32 in network byte order, as the item protocol carries icons.
GVariant* icon_pixmaps(const TrayIconImage& icon) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
  if (icon.width > 0 && icon.height > 0 && icon.rgba.size() == static_cast<size_t>(icon.width * icon.height * 4)) {
    std::vector<guint8> argb(icon.rgba.size());
    for (size_t i = 0; i + 3 < icon.rgba.size(); i += 4) {
      argb[i] = icon.rgba[i + 3];
      argb[i + 1] = icon.rgba[i];
      argb[i + 2] = icon.rgba[i + 1];
      argb[i + 3] = icon.rgba[i + 2];
    }
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    g_variant_builder_add(&list, "(ii@ay)", icon.width, icon.height, bytes);
  }
  return g_variant_builder_end(&list);
}

GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError** error,
                       gpointer data) {
  auto* s = static_cast<State*>(data);
  std::string_view p = name;
  if (p == "Category") return g_variant_new_string("ApplicationStatus");
  if (p == "Id") return g_variant_new_string("dunra");
  if (p == "Title") return g_variant_new_string("Dunra");
  if (p == "Status") return g_variant_new_string("Active");
  if (p == "WindowId") return g_variant_new_int32(0);
  if (p == "IconName") return g_variant_new_string("");
  if (p == "IconPixmap") return icon_pixmaps(s->spec.icon);
  if (p == "ToolTip") {
    return g_variant_new("(s@a(iiay)ss)", "", icon_pixmaps(TrayIconImage{}), s->spec.tooltip.c_str(), "");
  }
  if (p == "ItemIsMenu") return g_variant_new_boolean(s->spec.menu_on_left_click);
  if (p == "Menu") return g_variant_new_object_path(kMenuPath);
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
  return nullptr;
}

void method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                 GDBusMethodInvocation* invocation, gpointer data) {
  auto* s = static_cast<State*>(data);
  std::string_view m = method;
  g_dbus_method_invocation_return_value(invocation, nullptr);
  // A tray host sends Activate for the primary click, SecondaryActivate for the middle one; the
  // context menu it opens itself from the exported menu.
  if (m == "Activate") s->on_event(TrayEvent{TrayEventKind::Click, MouseButton::Left, MouseButtonState::Up});
  else if (m == "SecondaryActivate") s->on_event(TrayEvent{TrayEventKind::Click, MouseButton::Middle, MouseButtonState::Up});
}

void register_with_watcher(GDBusConnection* bus, const gchar*, const gchar*, gpointer data) {
  auto* s = static_cast<State*>(data);
  // The reply may come after the tray is gone: it gets a copy of the log sink, not the state.
  g_dbus_connection_call(bus, kWatcherName, "/StatusNotifierWatcher", kWatcherName, "RegisterStatusNotifierItem",
                         g_variant_new("(s)", s->bus_name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                         [](GObject* source, GAsyncResult* result, gpointer data) {
                           std::unique_ptr<std::function<void(std::string_view)>> log(
                               static_cast<std::function<void(std::string_view)>*>(data));
                           GError* error = nullptr;
                           GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
                           if (reply) g_variant_unref(reply);
                           if (error) {
                             log_line(*log, std::string("tray: registrace ikony selhala: ") + error->message);
                             g_error_free(error);
                           }
                         },
                         new std::function<void(std::string_view)>(s->log));
}

void watcher_missing(GDBusConnection*, const gchar*, gpointer data) {
  log_line(static_cast<State*>(data)->log,
           "tray: na sběrnici sezení není StatusNotifierWatcher; ikona se ukáže, až se objeví");
}

void name_acquired(GDBusConnection* bus, const gchar*, gpointer data) {
  auto* s = static_cast<State*>(data);
  if (s->watch_id) return;
  s->watch_id = g_bus_watch_name_on_connection(bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                               register_with_watcher, watcher_missing, s, nullptr);
}

void on_item_activated(DbusmenuMenuitem* item, guint, gpointer data) {
  auto* s = static_cast<State*>(data);
  auto index = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(item), "dunra-index"));
  if (index < s->item_ids.size()) s->on_menu(s->item_ids[index]);
}

void build_menu(State& s) {
  s.menu_server = dbusmenu_server_new(kMenuPath);
  s.menu_root = dbusmenu_menuitem_new();
  for (size_t i = 0; i < s.spec.menu.size(); ++i) {
    DbusmenuMenuitem* item = dbusmenu_menuitem_new();
    dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, s.spec.menu[i].text.c_str());
    g_object_set_data(G_OBJECT(item), "dunra-index", GSIZE_TO_POINTER(i));
    g_signal_connect(item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(on_item_activated), &s);
    dbusmenu_menuitem_child_append(s.menu_root, item);
    g_object_unref(item);
    s.item_ids.push_back(s.spec.menu[i].id);
  }
  dbusmenu_server_set_root(s.menu_server, s.menu_root);
}

}  // namespace

SniTray::SniTray(std::unique_ptr<State> state) : state_(std::move(state)) {}

SniTray::~SniTray() {
  State& s = *state_;
  if (s.watch_id) g_bus_unwatch_name(s.watch_id);
  if (s.owner_id) g_bus_unown_name(s.owner_id);
  if (s.bus && s.object_id) g_dbus_connection_unregister_object(s.bus, s.object_id);
  if (s.menu_root) g_object_unref(s.menu_root);
  if (s.menu_server) g_object_unref(s.menu_server);
  if (s.node) g_dbus_node_info_unref(s.node);
  if (s.bus) g_object_unref(s.bus);
}

Result<std::unique_ptr<SniTray>> SniTray::create(const TraySpec& spec, std::function<void(std::string_view)> on_menu,
                                                 std::function<void(const TrayEvent&)> on_event,
                                                 std::function<void(std::string_view)> log) {
  auto state = std::make_unique<State>();
  state->spec = spec;
  state->on_menu = std::move(on_menu);
  state->on_event = std::move(on_event);
  state->log = std::move(log);
  state->bus_name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";

  GError* error = nullptr;
  state->node = g_dbus_node_info_new_for_xml(kItemXml, &error);
  if (!state->node) {
    std::string text = std::string("tray: ") + error->message;
    g_error_free(error);
    return fail(text);
  }
  build_menu(*state);

  state->bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!state->bus) {
    log_line(state->log,
             std::string("tray: sběrnice sezení není k dispozici, program běží bez ikony: ") + error->message);
    g_error_free(error);
    return std::unique_ptr<SniTray>(new SniTray(std::move(state)));
  }
  static const GDBusInterfaceVTable vtable{method_call, get_property, nullptr, {}};
  State* s = state.get();
  s->object_id = g_dbus_connection_register_object(s->bus, kItemPath, s->node->interfaces[0], &vtable, s, nullptr, &error);
  if (!s->object_id) {
    std::string text = std::string("tray: ") + error->message;
    g_error_free(error);
    return fail(text);
  }
  // The watcher is told of the item only once the item's name is ours.
  s->owner_id = g_bus_own_name_on_connection(s->bus, s->bus_name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                             name_acquired, nullptr, s, nullptr);
  return std::unique_ptr<SniTray>(new SniTray(std::move(state)));
}

}  // namespace dunra
