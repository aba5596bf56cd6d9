#include "platform/linux/wayland/remote_desktop_portal_keyboard.h"

#include <chrono>

#include "platform/linux/wayland/portal_request.h"

namespace dunra {

namespace {

using namespace std::chrono_literals;

constexpr const char* kRemoteDesktop = "org.freedesktop.portal.RemoteDesktop";
constexpr std::uint32_t kKeyboardDevice = 1;
// The portal answers a session's set-up at once; the consent dialog waits for the user.
constexpr auto kSetUpWait = 10s;
constexpr auto kConsentWait = 60s;
constexpr int kKeyTimeoutMs = 2000;

GVariant* options_with_token(const std::string& token, const char* extra_key = nullptr, GVariant* extra = nullptr) {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  if (extra_key) g_variant_builder_add(&options, "{sv}", extra_key, extra);
  return g_variant_builder_end(&options);
}

}  // namespace

std::optional<xkb_keysym_t> chord_keysym(const XkbKeys& keys, std::uint16_t key) {
  auto keycode = chord_keycode(keys, key);
  if (!keycode) return std::nullopt;
  const xkb_keysym_t* syms = nullptr;
  if (xkb_keymap_key_get_syms_by_level(keys.keymap(), *keycode, 0, 0, &syms) < 1) return std::nullopt;
  return syms[0];
}

RemoteDesktopPortalKeyboard::RemoteDesktopPortalKeyboard(std::function<void(std::string_view)> log, bool kwin)
    : log_(std::move(log)), kwin_(kwin), keys_(XkbKeys::make()), close_at_exit_([this] { close_session(); }) {}

RemoteDesktopPortalKeyboard::~RemoteDesktopPortalKeyboard() {
  close_session();
  if (bus_) g_object_unref(bus_);
}

Result<std::unique_ptr<KeyEventSource>> RemoteDesktopPortalKeyboard::open() {
  std::lock_guard lock(mutex_);
  if (state_ == State::kNotAsked) {
    if (auto started = start_session(); !started) refuse(started.error());
  }
  if (state_ == State::kRefused) return fail(refusal_);
  return std::unique_ptr<KeyEventSource>(std::make_unique<ChordKeySource>(*this, *keys_));
}

Result<void> RemoteDesktopPortalKeyboard::start_session() {
  if (!keys_) return fail("no keymap for the chord's keys");
  if (!bus_) bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus_) return fail("no session bus");
  auto granted = [](const Result<PortalResponse>& answer, const char* step) -> Result<void> {
    if (!answer) return fail(answer.error());
    if (answer->code == 1) return fail(std::string(step) + ": refused");
    if (answer->code != 0) return fail(std::string(step) + ": ended (" + std::to_string(answer->code) + ")");
    return {};
  };
  std::string token = portal_token();
  auto session = portal_request(
      bus_, kRemoteDesktop, "CreateSession",
      g_variant_new("(@a{sv})", options_with_token(token, "session_handle_token",
                                                   g_variant_new_string(portal_token().c_str()))),
      token, kSetUpWait);
  if (auto ok = granted(session, "CreateSession"); !ok) return ok;
  std::string handle = session->text("session_handle");
  if (handle.empty()) return fail("CreateSession: no session handle");
  session_ = handle;

  token = portal_token();
  auto devices = portal_request(
      bus_, kRemoteDesktop, "SelectDevices",
      g_variant_new("(o@a{sv})", handle.c_str(), options_with_token(token, "types", g_variant_new_uint32(kKeyboardDevice))),
      token, kSetUpWait);
  if (auto ok = granted(devices, "SelectDevices"); !ok) return ok;

  token = portal_token();
  auto started = portal_request(bus_, kRemoteDesktop, "Start",
                                g_variant_new("(os@a{sv})", handle.c_str(), "", options_with_token(token)), token,
                                kConsentWait);
  if (auto ok = granted(started, "Start"); !ok) return ok;
  if (!(started->number("devices") & kKeyboardDevice)) return fail("Start: no keyboard granted");
  state_ = State::kRunning;
  return {};
}

void RemoteDesktopPortalKeyboard::refuse(const std::string& reason) {
  state_ = State::kRefused;
  refusal_ = reason;
  refused_ = true;
  close_locked();
  std::string line = "wayland: portál vzdálené plochy psaní kláves nedovolil (" + reason +
                     ") — text zůstane ve schránce, vlož ho Ctrl+V; znovu se Dunra zeptá po svém příštím spuštění";
  if (kwin_) line += "; bez ptaní píše klávesy program spuštěný z nainstalovaného spouštěče Dunry (app.dunra.Dunra.desktop)";
  if (log_) log_(line);
}

std::optional<RouteNote> RemoteDesktopPortalKeyboard::chord_route_missing() const {
  if (!refused_) return std::nullopt;
  return RouteNote{kwin_ ? "chord_kwin_launcher" : "chord_portal_refused", {}, {}};
}

bool RemoteDesktopPortalKeyboard::send(std::uint32_t keysym, bool down) {
  std::lock_guard lock(mutex_);
  if (state_ != State::kRunning) return false;
  GError* error = nullptr;
  GVariantBuilder none;
  g_variant_builder_init(&none, G_VARIANT_TYPE_VARDICT);
  GVariant* reply = g_dbus_connection_call_sync(
      bus_, kPortalName, kPortalPath, kRemoteDesktop, "NotifyKeyboardKeysym",
      g_variant_new("(oa{sv}iu)", session_.c_str(), &none, gint32(keysym), down ? 1u : 0u), nullptr,
      G_DBUS_CALL_FLAGS_NONE, kKeyTimeoutMs, nullptr, &error);
  if (reply) {
    g_variant_unref(reply);
    return true;
  }
  std::string reason = std::string("the session ended: ") + error->message;
  g_error_free(error);
  refuse(reason);
  return false;
}

// While the session is still being asked for, the portal drops it with the program's connection.
void RemoteDesktopPortalKeyboard::close_session() {
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (lock.owns_lock()) close_locked();
}

void RemoteDesktopPortalKeyboard::close_locked() {
  if (session_.empty() || !bus_) return;
  std::string handle = std::exchange(session_, {});
  GVariant* reply = g_dbus_connection_call_sync(bus_, kPortalName, handle.c_str(), "org.freedesktop.portal.Session",
                                                "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 1000, nullptr,
                                                nullptr);
  if (reply) g_variant_unref(reply);
}

}  // namespace dunra
