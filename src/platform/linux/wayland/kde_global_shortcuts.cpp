#include "platform/linux/wayland/kde_global_shortcuts.h"

#include <xkbcommon/xkbcommon.h>

#include <cstring>
#include <utility>

namespace dunra {

namespace {

constexpr const char* kKGlobalAccelService = "org.kde.kglobalaccel";
constexpr const char* kShortcutComponent = "dunra";
constexpr const char* kShortcutAction = "dictate";
// The action's names: the component's and its own, then the ones System Settings shows.
constexpr const char* kShortcutActionId[] = {kShortcutComponent, kShortcutAction, "Dunra", "Diktování", nullptr};

// setShortcut's flags: the action is present in the program, and the key given is the one to
// take (not a key saved in the user's configuration from an earlier run).
constexpr unsigned kSetPresent = 2, kNoAutoloading = 4;

// Qt's modifier bits and the codes of its keys that have no character.
constexpr int kShiftModifier = 0x02000000, kControlModifier = 0x04000000, kAltModifier = 0x08000000,
              kMetaModifier = 0x10000000;

struct Modifier {
  int bit;
  int key;  // the modifier as a key of its own
};

// The listener's modifier key codes (the left and right of each).
std::optional<Modifier> modifier(std::uint16_t code) {
  switch (code) {
    case 56: case 60: return Modifier{kShiftModifier, 0x01000020};
    case 59: case 62: return Modifier{kControlModifier, 0x01000021};
    case 55: case 54: return Modifier{kMetaModifier, 0x01000022};
    case 58: case 61: return Modifier{kAltModifier, 0x01000023};
    default: return std::nullopt;
  }
}

std::optional<int> qt_key(xkb_keysym_t sym) {
  if (sym >= 0x20 && sym <= 0x7e) return sym >= 'a' && sym <= 'z' ? int(sym - 'a' + 'A') : int(sym);
  if (sym >= XKB_KEY_F1 && sym <= XKB_KEY_F35) return 0x01000030 + int(sym - XKB_KEY_F1);
  switch (sym) {
    case XKB_KEY_Escape: return 0x01000000;
    case XKB_KEY_Tab: return 0x01000001;
    case XKB_KEY_BackSpace: return 0x01000003;
    case XKB_KEY_Return: return 0x01000004;
    case XKB_KEY_KP_Enter: return 0x01000005;
    case XKB_KEY_Insert: return 0x01000006;
    case XKB_KEY_Delete: return 0x01000007;
    case XKB_KEY_Pause: return 0x01000008;
    case XKB_KEY_Print: return 0x01000009;
    case XKB_KEY_Home: return 0x01000010;
    case XKB_KEY_End: return 0x01000011;
    case XKB_KEY_Left: return 0x01000012;
    case XKB_KEY_Up: return 0x01000013;
    case XKB_KEY_Right: return 0x01000014;
    case XKB_KEY_Down: return 0x01000015;
    case XKB_KEY_Prior: return 0x01000016;
    case XKB_KEY_Next: return 0x01000017;
    case XKB_KEY_Caps_Lock: return 0x01000024;
    case XKB_KEY_Num_Lock: return 0x01000025;
    case XKB_KEY_Scroll_Lock: return 0x01000026;
    case XKB_KEY_Menu: return 0x01000055;
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<HotkeyAction> ShortcutPresses::take(std::string_view signal) {
  bool pressed = signal == "globalShortcutPressed";
  if (!pressed && signal != "globalShortcutReleased") return std::nullopt;
  if (std::exchange(held_, pressed) == pressed) return std::nullopt;
  return pressed ? HotkeyAction::kPress : HotkeyAction::kRelease;
}

std::optional<int> kglobalaccel_key(const HotkeyKeys& keys, const XkbKeys& names) {
  int bits = 0;
  std::optional<int> key;
  std::optional<Modifier> last_modifier;
  for (const auto& group : keys) {
    if (group.empty()) continue;
    if (auto m = modifier(group.front())) {
      bits |= m->bit;
      last_modifier = m;
      continue;
    }
    if (key) return std::nullopt;  // a shortcut has one key beside its modifiers
    auto keycode = names.keycode_of(group.front());
    auto name = keycode ? names.symbol_name(*keycode) : std::nullopt;
    if (!name) return std::nullopt;
    key = qt_key(xkb_keysym_from_name(name->c_str(), XKB_KEYSYM_NO_FLAGS));
    if (!key) return std::nullopt;
  }
  if (key) return *key | bits;
  // Modifiers alone: the last one is the key, the rest hold it.
  if (last_modifier) return last_modifier->key | (bits & ~last_modifier->bit);
  return std::nullopt;
}

KdeGlobalShortcuts::KdeGlobalShortcuts(WaylandHotkeySource& events)
    : events_(events), names_(XkbKeys::make()), unregister_at_exit_([this] { unregister(); }) {
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus_) return;
  GVariant* reply = g_dbus_connection_call_sync(
      bus_, kKGlobalAccelService, "/kglobalaccel", "org.kde.KGlobalAccel", "doRegister",
      g_variant_new("(@as)", g_variant_new_strv(kShortcutActionId, -1)), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      nullptr);
  if (!reply) return;
  g_variant_unref(reply);
  registered_ = true;
  subscription_ =
      g_dbus_connection_signal_subscribe(bus_, kKGlobalAccelService, "org.kde.kglobalaccel.Component", nullptr, nullptr,
                                         kShortcutComponent, G_DBUS_SIGNAL_FLAGS_NONE, &on_signal, this, nullptr);
}

KdeGlobalShortcuts::~KdeGlobalShortcuts() {
  if (bus_ && subscription_) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
  if (bus_) g_object_unref(bus_);
}

void KdeGlobalShortcuts::on_signal(GDBusConnection*, const char*, const char*, const char*, const char* signal,
                                   GVariant* parameters, void* data) {
  auto& self = *static_cast<KdeGlobalShortcuts*>(data);
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssx)"))) return;
  const char* action = nullptr;
  g_variant_get_child(parameters, 1, "&s", &action);
  if (std::strcmp(action, kShortcutAction) != 0) return;
  if (auto action = self.presses_.take(signal)) self.events_.command(*action);
}

Result<void> KdeGlobalShortcuts::bind_in_desktop(const HotkeyKeys& keys) {
  if (auto kept = events_.bind_in_desktop(keys); !kept) return kept;
  if (!registered_) return fail("KDE's shortcut service (org.kde.kglobalaccel) does not answer");
  std::vector<int> wanted;
  if (!keys.empty()) {
    auto key = names_ ? kglobalaccel_key(keys, *names_) : std::nullopt;
    if (!key) {
      (void)set_shortcut({});  // the old key must not stay bound
      return fail("KDE's shortcuts cannot hold this key combination");
    }
    wanted.push_back(*key);
  }
  auto taken = set_shortcut(wanted);
  if (!taken) return fail(taken.error());
  if (*taken != wanted) return fail("KDE gives the key to another shortcut");
  return {};
}

Result<std::vector<int>> KdeGlobalShortcuts::set_shortcut(const std::vector<int>& keys) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("ai"));
  for (int key : keys) g_variant_builder_add(&builder, "i", key);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus_, kKGlobalAccelService, "/kglobalaccel", "org.kde.KGlobalAccel", "setShortcut",
      g_variant_new("(@asaiu)", g_variant_new_strv(kShortcutActionId, -1), &builder, kSetPresent | kNoAutoloading),
      G_VARIANT_TYPE("(ai)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (!reply) {
    std::string text = error ? error->message : "no answer";
    g_clear_error(&error);
    return fail("KDE's shortcut service refused the key: " + text);
  }
  std::vector<int> taken;
  GVariantIter* iter = nullptr;
  g_variant_get(reply, "(ai)", &iter);
  for (int key; g_variant_iter_next(iter, "i", &key);) taken.push_back(key);
  g_variant_iter_free(iter);
  g_variant_unref(reply);
  return taken;
}

std::optional<RouteNote> KdeGlobalShortcuts::hotkey_route_missing() const {
  if (registered_) return std::nullopt;
  // The user's own binding of the commands is what is left: the page says both.
  std::optional<RouteNote> note = events_.hotkey_route_missing();
  if (!note) return note;
  note->code = "kde_shortcuts_silent";
  note->log_text = "Globální zkratky KDE (org.kde.kglobalaccel) neodpovídají. " + note->log_text;
  return note;
}

void KdeGlobalShortcuts::unregister() {
  if (!registered_) return;
  GVariant* reply = g_dbus_connection_call_sync(
      bus_, kKGlobalAccelService, "/kglobalaccel", "org.kde.KGlobalAccel", "unregister",
      g_variant_new("(ss)", kShortcutComponent, kShortcutAction), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr,
      nullptr);
  if (reply) g_variant_unref(reply);
}

}  // namespace dunra
