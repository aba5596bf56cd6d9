#pragma once
// The compositor's globals as each Wayland part binds them. A test may hide globals by name
// (DUNRA_WAYLAND_HIDDEN_GLOBALS, a comma-separated list) to play a compositor without them: the
// probe and every part then see the session as that compositor would offer it. The list may
// name the portal's org.freedesktop.portal.RemoteDesktop too, the last way to type keys.
#include <wayland-client.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>

namespace dunra {

/// The names of a comma-separated list, blanks around them dropped.
std::set<std::string> global_name_list(std::string_view list);

struct WaylandGlobal {
  wl_registry* registry;
  std::uint32_t name;
  std::string_view interface;
  std::uint32_t version;

  /// The global bound as `type` in `want` (or the version offered, when lower).
  template <typename T>
  T* bind(const wl_interface& type, std::uint32_t want) const {
    return static_cast<T*>(wl_registry_bind(registry, name, &type, want < version ? want : version));
  }
};

/// Whether a test hid `name`.
bool hidden_by_test(std::string_view name);

/// Calls `each` for every global of `display` not hidden, within one roundtrip; false when the
/// compositor did not answer.
bool for_each_global(wl_display* display, const std::function<void(const WaylandGlobal&)>& each);

}  // namespace dunra
