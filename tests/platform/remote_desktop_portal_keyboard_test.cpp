#include "platform/linux/wayland/remote_desktop_portal_keyboard.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <vector>

#include "fakes/quiet_bus_config.h"

namespace dunra {
namespace {

// A session bus of the test process's own, set before anything asks for the session bus; the
// fake portal owns the portal's name on it.
void use_private_session_bus() {
  static const bool started = [] {
    std::string config = "/tmp/dunra-portal-test-bus-" + std::to_string(getpid()) + ".conf";
    if (FILE* file = std::fopen(config.c_str(), "w")) {
      std::fputs(kQuietBusConfig, file);
      std::fclose(file);
    }
    FILE* daemon = popen(("dbus-daemon --config-file=" + config + " --fork --print-address=1 --print-pid=1").c_str(), "r");
    if (!daemon) return false;
    char address[512] = {};
    char pid[32] = {};
    bool read = std::fgets(address, sizeof address, daemon) && std::fgets(pid, sizeof pid, daemon);
    pclose(daemon);
    std::remove(config.c_str());
    if (!read) return false;
    address[std::strcspn(address, "\n")] = '\0';
    setenv("DBUS_SESSION_BUS_ADDRESS", address, 1);
    // Ended with the test process.
    static const pid_t daemon_pid = pid_t(std::atoi(pid));
    std::atexit([] { kill(daemon_pid, SIGTERM); });
    return true;
  }();
  ASSERT_TRUE(started);
}

constexpr const char* kIntrospection = R"XML(<node>
  <interface name="org.freedesktop.portal.RemoteDesktop">
    <method name="CreateSession"><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
    <method name="SelectDevices"><arg type="o" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="o" direction="out"/></method>
    <method name="Start"><arg type="o" direction="in"/><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="o" direction="out"/></method>
    <method name="NotifyKeyboardKeysym"><arg type="o" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="i" direction="in"/><arg type="u" direction="in"/></method>
  </interface>
</node>)XML";

// The desktop portal's RemoteDesktop, answering each request at once; Start with `consent`.
class FakePortal {
 public:
  explicit FakePortal(std::uint32_t consent) : consent_(consent) {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    bool ready = false;
    std::mutex m;
    std::condition_variable cv;
    thread_ = std::thread([&] {
      g_main_context_push_thread_default(context_);
      bus_ = g_dbus_connection_new_for_address_sync(
          std::getenv("DBUS_SESSION_BUS_ADDRESS"),
          GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, nullptr);
      GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
      static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
      g_dbus_connection_register_object(bus_, "/org/freedesktop/portal/desktop", node->interfaces[0], &vtable, this,
                                        nullptr, nullptr);
      g_dbus_node_info_unref(node);
      GVariant* owned = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                    "org.freedesktop.DBus", "RequestName",
                                                    g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u), nullptr,
                                                    G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
      if (owned) g_variant_unref(owned);
      {
        std::lock_guard lock(m);
        ready = true;
      }
      cv.notify_all();
      g_main_loop_run(loop_);
      g_object_unref(bus_);
      g_main_context_pop_thread_default(context_);
    });
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return ready; });
  }
  ~FakePortal() {
    g_main_context_invoke(context_, +[](void* loop) {
      g_main_loop_quit(static_cast<GMainLoop*>(loop));
      return G_SOURCE_REMOVE;
    }, loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  static void on_call(GDBusConnection* bus, const char* sender, const char*, const char*, const char* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, void* data) {
    auto* self = static_cast<FakePortal*>(data);
    std::string name = method;
    if (name == "NotifyKeyboardKeysym") {
      gint32 keysym = 0;
      std::uint32_t state = 0;
      g_variant_get(parameters, "(&o@a{sv}iu)", nullptr, nullptr, &keysym, &state);
      char symbol[64] = {};
      xkb_keysym_get_name(xkb_keysym_t(keysym), symbol, sizeof symbol);
      name = std::string(state ? "+" : "-") + symbol;
      g_dbus_method_invocation_return_value(invocation, nullptr);
      std::lock_guard lock(self->mutex_);
      self->calls_.push_back(name);
      return;
    }
    GVariant* options = g_variant_get_child_value(parameters, g_variant_n_children(parameters) - 1);
    const char* token = "";
    g_variant_lookup(options, "handle_token", "&s", &token);
    std::string unique = sender + 1;
    for (char& c : unique) {
      if (c == '.') c = '_';
    }
    std::string request = "/org/freedesktop/portal/desktop/request/" + unique + "/" + token;
    g_variant_unref(options);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    std::uint32_t code = 0;
    if (name == "CreateSession") {
      g_variant_builder_add(&results, "{sv}", "session_handle",
                            g_variant_new_string("/org/freedesktop/portal/desktop/session/test/s1"));
    } else if (name == "Start") {
      code = self->consent_;
      if (code == 0) g_variant_builder_add(&results, "{sv}", "devices", g_variant_new_uint32(1));
    }
    g_dbus_connection_emit_signal(bus, sender, request.c_str(), "org.freedesktop.portal.Request", "Response",
                                  g_variant_new("(ua{sv})", code, &results), nullptr);
    std::lock_guard lock(self->mutex_);
    self->calls_.push_back(name);
  }

  const std::uint32_t consent_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

// Control+V as the paste types it: listener key codes 55 (the command modifier) and 9 (V).
bool type_control_v(KeyInjector& injector) {
  auto source = injector.open();
  if (!source) return false;
  bool ok = true;
  for (auto [key, down] : {std::pair{55, true}, {9, true}, {9, false}, {55, false}}) {
    auto event = (*source)->create(std::uint16_t(key), down, true);
    ok = event && (*source)->post(*event) && ok;
  }
  return ok;
}

TEST(RemoteDesktopPortalKeyboard, AskedAtTheFirstChordItTypesKeysymsWithTheModifierPressedAndReleased) {
  ASSERT_NO_FATAL_FAILURE(use_private_session_bus());
  FakePortal portal(0);
  std::vector<std::string> log;
  RemoteDesktopPortalKeyboard keyboard([&](std::string_view line) { log.emplace_back(line); }, false);
  EXPECT_TRUE(portal.calls().empty()) << "asked before the first chord";

  ASSERT_TRUE(type_control_v(keyboard));
  ASSERT_TRUE(type_control_v(keyboard));
  EXPECT_EQ(keyboard.chord_route_missing(), std::nullopt);
  EXPECT_EQ(portal.calls(), (std::vector<std::string>{"CreateSession", "SelectDevices", "Start", "+Control_L", "+v",
                                                      "-v", "-Control_L", "+Control_L", "+v", "-v", "-Control_L"}));
  EXPECT_TRUE(log.empty());
}

TEST(RemoteDesktopPortalKeyboard, ARefusalIsLoggedOnceAndNotAskedAgainInTheRun) {
  ASSERT_NO_FATAL_FAILURE(use_private_session_bus());
  for (bool kwin : {false, true}) {
    FakePortal portal(1);
    std::vector<std::string> log;
    RemoteDesktopPortalKeyboard keyboard([&](std::string_view line) { log.emplace_back(line); }, kwin);
    EXPECT_EQ(keyboard.chord_route_missing(), std::nullopt) << "a note before the portal was asked";
    EXPECT_FALSE(type_control_v(keyboard));
    EXPECT_FALSE(type_control_v(keyboard));
    EXPECT_EQ(portal.calls(), (std::vector<std::string>{"CreateSession", "SelectDevices", "Start"}));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("Ctrl+V"), std::string::npos) << log[0];
    EXPECT_EQ(log[0].find("app.dunra.Dunra.desktop") != std::string::npos, kwin) << log[0];
    // The settings say it too, until the next start; on KWin with what KWin would give instead.
    ASSERT_TRUE(keyboard.chord_route_missing());
    EXPECT_EQ(keyboard.chord_route_missing()->code, kwin ? "chord_kwin_launcher" : "chord_portal_refused");
  }
}

}  // namespace
}  // namespace dunra
