#pragma once
// What the running Wayland session offers, read once at start.
#include <optional>

#include "platform/linux/wayland/wayland_routes.h"

namespace dunra {

/// The compositor's globals and the session around it; nullopt when no Wayland display answers.
std::optional<WaylandSession> probe_wayland_session();

/// Whether XDG_CURRENT_DESKTOP's value, a colon-separated list ("ubuntu:GNOME"), names GNOME.
bool names_gnome(const char* desktops);

}  // namespace dunra
