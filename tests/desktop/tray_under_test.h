#pragma once
// The tray of the program under test: a StatusNotifierWatcher that the program registers its
// item with, and the item's exported menu. Main thread; callbacks come through the default main
// context.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace dunra::desktop_test {

inline constexpr const char* kWatcherXml = R"XML(<node>
 <interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
 </interface>
</node>)XML";

// A StatusNotifierWatcher on `bus` that remembers who registered.
class TestWatcher {
 public:
  explicit TestWatcher(GDBusConnection* bus) : bus_(bus) {
    node_ = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
    static const GDBusInterfaceVTable vtable{
        [](GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*, GVariant* params,
           GDBusMethodInvocation* invocation, gpointer data) {
          const gchar* service = nullptr;
          g_variant_get(params, "(&s)", &service);
          auto* self = static_cast<TestWatcher*>(data);
          self->item_name = service;
          self->item_sender = sender;
          g_dbus_method_invocation_return_value(invocation, nullptr);
        },
        nullptr, nullptr, {}};
    object_ = g_dbus_connection_register_object(bus_, "/StatusNotifierWatcher", node_->interfaces[0], &vtable, this,
                                                nullptr, nullptr);
    owner_ = g_bus_own_name_on_connection(
        bus_, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer data) { static_cast<TestWatcher*>(data)->owned = true; }, nullptr,
        this, nullptr);
  }
  ~TestWatcher() {
    g_bus_unown_name(owner_);
    g_dbus_connection_unregister_object(bus_, object_);
    g_dbus_node_info_unref(node_);
  }

  bool owned = false;
  std::string item_name;
  std::string item_sender;

 private:
  GDBusConnection* bus_;
  GDBusNodeInfo* node_;
  guint object_ = 0;
  guint owner_ = 0;
};

inline GVariant* call(GDBusConnection* bus, const std::string& name, const char* path, const char* iface,
               const char* method, GVariant* args) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, name.c_str(), path, iface, method, args, nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (error) {
    ADD_FAILURE() << method << ": " << error->message;
    g_error_free(error);
  }
  return reply;
}

// The id of the menu item with `label` in the exported dbusmenu layout; -1 when there is none.
inline int menu_item_id(GDBusConnection* bus, const std::string& name, const std::string& label) {
  GVariant* reply = call(bus, name, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                         g_variant_new("(iias)", 0, -1, nullptr));
  if (!reply) return -1;
  guint revision;
  GVariant* layout;
  g_variant_get(reply, "(u@(ia{sv}av))", &revision, &layout);
  int found = -1;
  GVariant* children = g_variant_get_child_value(layout, 2);
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* item = g_variant_get_variant(boxed);
    gint32 id;
    GVariant* props;
    GVariant* grand;
    g_variant_get(item, "(i@a{sv}@av)", &id, &props, &grand);
    const gchar* text = nullptr;
    if (g_variant_lookup(props, "label", "&s", &text) && label == text) found = id;
    g_variant_unref(props);
    g_variant_unref(grand);
    g_variant_unref(item);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  g_variant_unref(layout);
  g_variant_unref(reply);
  return found;
}

/// Clicks the item of the program's tray menu labelled `label`; false when there is none or the
/// click was not sent. No answer is waited for: the program may end before it answers a click,
/// as its quit does.
inline bool click_menu_item(GDBusConnection* bus, const std::string& name, const std::string& label) {
  int id = menu_item_id(bus, name, label);
  if (id < 0) return false;
  GDBusMessage* click = g_dbus_message_new_method_call(name.c_str(), "/MenuBar", "com.canonical.dbusmenu", "Event");
  g_dbus_message_set_body(click, g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
  g_dbus_message_set_flags(click, G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED);
  bool sent = g_dbus_connection_send_message(bus, click, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr) &&
              g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  g_object_unref(click);
  return sent;
}

/// The program's main loop seen from outside: its tray menu (served by that loop) asked every
/// 20 ms over a D-Bus connection of its own; the longest answer is the loop's longest stall.
class MainLoopMeter {
 public:
  MainLoopMeter(const std::string& item_name) : name_(item_name) {
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (address) {
      bus_ = g_dbus_connection_new_for_address_sync(
          address,
          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, nullptr);
      g_free(address);
    }
    if (bus_) asker_ = std::thread([this] { ask(); });
  }
  ~MainLoopMeter() {
    asking_ = false;
    if (asker_.joinable()) asker_.join();
    if (bus_) g_object_unref(bus_);
  }
  MainLoopMeter(const MainLoopMeter&) = delete;
  MainLoopMeter& operator=(const MainLoopMeter&) = delete;

  bool connected() const { return bus_ != nullptr; }
  int answers() const { return answers_; }
  /// The longest answer since the last call (or the start), in milliseconds.
  long long take_longest_ms() { return longest_us_.exchange(0) / 1000; }

 private:
  void ask() {
    while (asking_) {
      auto asked = std::chrono::steady_clock::now();
      GVariant* reply = g_dbus_connection_call_sync(bus_, name_.c_str(), "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                                                    g_variant_new("(iias)", 0, 0, nullptr), nullptr,
                                                    G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
      if (reply) {
        ++answers_;
        g_variant_unref(reply);
      }
      long long took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - asked).count();
      long long seen = longest_us_.load();
      while (took > seen && !longest_us_.compare_exchange_weak(seen, took)) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  std::string name_;
  GDBusConnection* bus_ = nullptr;
  std::atomic<bool> asking_{true};
  std::atomic<int> answers_{0};
  std::atomic<long long> longest_us_{0};
  std::thread asker_;
};

}  // namespace dunra::desktop_test
