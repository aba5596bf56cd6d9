#include "platform/linux/wayland/kwin_script_frontmost.h"

#include <fmt/format.h>

#include <cstring>

#include "support/private_file.h"

namespace dunra {

namespace {

constexpr const char* kFrontmostPlugin = "dunra-frontmost";
constexpr const char* kFrontmostPath = "/app/dunra/Frontmost";
constexpr const char* kFrontmostInterface = "app.dunra.Frontmost";

constexpr const char* kFrontmostIntrospection =
    "<node><interface name='app.dunra.Frontmost'><method name='Activated'>"
    "<arg type='s' name='resourceClass' direction='in'/>"
    "<arg type='s' name='resourceName' direction='in'/>"
    "<arg type='s' name='desktopFileName' direction='in'/>"
    "</method></interface></node>";

// A call to KWin's scripting service; its answer, null when there is none.
GVariant* call_scripting(GDBusConnection* bus, const char* method, GVariant* parameters, const char* reply_type) {
  return g_dbus_connection_call_sync(bus, "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", method, parameters,
                                     reply_type ? G_VARIANT_TYPE(reply_type) : nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
                                     nullptr, nullptr);
}

bool call_scripting_done(GDBusConnection* bus, const char* method, GVariant* parameters) {
  GVariant* reply = call_scripting(bus, method, parameters, nullptr);
  if (reply) g_variant_unref(reply);
  return reply != nullptr;
}

std::string name_owner(GDBusConnection* bus, const char* name) {
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "GetNameOwner", g_variant_new("(s)", name),
                                                G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  if (!reply) return {};
  const char* owner = nullptr;
  g_variant_get(reply, "(&s)", &owner);
  std::string text = owner;
  g_variant_unref(reply);
  return text;
}

}  // namespace

std::string kwin_frontmost_script(std::string_view bus_name) {
  // KWin 5 gives the window's class as bytes (an ArrayBuffer here), its desktop file name as text.
  return fmt::format(R"js(// Dunra: tells the program which application has the active window.
function text(value) {{
  if (value === undefined || value === null) return "";
  if (value instanceof ArrayBuffer) return String.fromCharCode.apply(null, new Uint8Array(value));
  return String(value);
}}
function report(window) {{
  var known = window ? [text(window.resourceClass), text(window.resourceName), text(window.desktopFileName)]
                     : ["", "", ""];
  callDBus("{}", "{}", "{}", "Activated", known[0], known[1], known[2]);
}}
workspace.clientActivated.connect(report);
report(workspace.activeClient);
)js",
                     bus_name, kFrontmostPath, kFrontmostInterface);
}

KwinScriptFrontmost::KwinScriptFrontmost() : unload_at_exit_([this] { unload(); }) {}

std::unique_ptr<KwinScriptFrontmost> KwinScriptFrontmost::load(const std::filesystem::path& folder) {
  std::unique_ptr<KwinScriptFrontmost> self(new KwinScriptFrontmost());
  self->bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!self->bus_) return nullptr;
  self->kwin_ = name_owner(self->bus_, "org.kde.KWin");
  if (self->kwin_.empty()) return nullptr;
  static const GDBusInterfaceVTable vtable = {&KwinScriptFrontmost::on_call, nullptr, nullptr, {}};
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kFrontmostIntrospection, nullptr);
  self->object_ = g_dbus_connection_register_object(self->bus_, kFrontmostPath, node->interfaces[0], &vtable,
                                                    self.get(), nullptr, nullptr);
  g_dbus_node_info_unref(node);
  if (!self->object_) return nullptr;

  self->file_ = folder / "dunra-kwin-frontmost.js";
  std::string script = kwin_frontmost_script(g_dbus_connection_get_unique_name(self->bus_));
  if (!write_private_file(self->file_, folder / "dunra-kwin-frontmost.js.tmp", script, FileSync::System)) {
    return nullptr;
  }
  // One left by a run that ended without its cleanup would keep the name.
  call_scripting_done(self->bus_, "unloadScript", g_variant_new("(s)", kFrontmostPlugin));
  GVariant* loaded = call_scripting(self->bus_, "loadScript",
                                    g_variant_new("(ss)", self->file_.c_str(), kFrontmostPlugin), "(i)");
  if (!loaded) return nullptr;
  int id = -1;
  g_variant_get(loaded, "(i)", &id);
  g_variant_unref(loaded);
  if (id < 0 || !call_scripting_done(self->bus_, "start", nullptr)) return nullptr;
  return self;
}

KwinScriptFrontmost::~KwinScriptFrontmost() {
  unload();
  if (bus_ && object_) g_dbus_connection_unregister_object(bus_, object_);
  if (bus_) g_object_unref(bus_);
}

void KwinScriptFrontmost::on_call(GDBusConnection*, const char* sender, const char*, const char*, const char*,
                                  GVariant* parameters, GDBusMethodInvocation* invocation, void* data) {
  auto& self = *static_cast<KwinScriptFrontmost*>(data);
  if (!sender || self.kwin_ != sender) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.AccessDenied",
                                               "only KWin reports the active window");
    return;
  }
  const char *window_class = nullptr, *instance = nullptr, *desktop_file = nullptr;
  g_variant_get(parameters, "(&s&s&s)", &window_class, &instance, &desktop_file);
  std::optional<FrontmostWindow> window;
  if (*window_class || *desktop_file) {
    window = FrontmostWindow{.app_id = *desktop_file ? desktop_file : window_class,
                             .name = {},
                             .window_instance = instance,
                             .window_class = window_class};
  }
  {
    std::lock_guard lock(self.mutex_);
    self.window_ = std::move(window);
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

std::optional<FrontmostWindow> KwinScriptFrontmost::frontmost() {
  std::lock_guard lock(mutex_);
  return window_;
}

void KwinScriptFrontmost::unload() {
  if (file_.empty()) return;
  if (bus_) call_scripting_done(bus_, "unloadScript", g_variant_new("(s)", kFrontmostPlugin));
  std::error_code ec;
  std::filesystem::remove(file_, ec);
  file_.clear();
}

}  // namespace dunra
