#pragma once
// One call of a desktop portal (org.freedesktop.portal.Desktop) that answers through a Request
// object: the call returns the request's path at once, and the answer comes later as the
// request's Response signal. The wait for it is bounded, and runs on a main context of the
// calling thread's own, so that no other thread's loop is needed and none is held up. Not for
// the main thread: a consent dialog may keep the answer for a long time.
#include <gio/gio.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

#include "support/result.h"

namespace dunra {

inline constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";

/// The portal's answer: 0 granted, 1 refused by the user, 2 ended otherwise; its results.
struct PortalResponse {
  std::uint32_t code = 2;
  GVariant* results = nullptr;  // a{sv}, owned

  PortalResponse() = default;
  PortalResponse(PortalResponse&& other) noexcept { *this = std::move(other); }
  PortalResponse& operator=(PortalResponse&& other) noexcept {
    std::swap(code, other.code);
    std::swap(results, other.results);
    return *this;
  }
  ~PortalResponse() {
    if (results) g_variant_unref(results);
  }

  /// The result `key` as a string ("" when it is missing).
  std::string text(const char* key) const;
  /// The result `key` as a number (0 when it is missing).
  std::uint32_t number(const char* key) const;
};

/// A token for a request's or a session's handle, new at each call.
std::string portal_token();

/// Calls `method` of `interface` on the portal with `args` (floating, consumed), whose options
/// (a{sv}, the last argument) carry "handle_token" `token`, and waits up to `wait` for the
/// response. Fails when the call fails or no response came in time (the request is closed then).
Result<PortalResponse> portal_request(GDBusConnection* bus, const char* interface, const char* method, GVariant* args,
                                      const std::string& token, std::chrono::milliseconds wait);

}  // namespace dunra
