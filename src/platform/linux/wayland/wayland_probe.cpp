#include "platform/linux/wayland/wayland_probe.h"

#include <sys/stat.h>
#include <wayland-client.h>

#include <cstdlib>

namespace dunra {

namespace {

void note_global(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
  static_cast<std::set<std::string>*>(data)->insert(interface);
}

void ignore_global_removed(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kProbeListener = {note_global, ignore_global_removed};

bool names_socket(const char* path) {
  struct stat st {};
  return path && *path && stat(path, &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

std::optional<WaylandSession> probe_wayland_session() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return std::nullopt;
  WaylandSession session;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kProbeListener, &session.globals);
  bool answered = wl_display_roundtrip(display) >= 0;
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  if (!answered) return std::nullopt;
  session.sway_ipc = names_socket(std::getenv("SWAYSOCK"));
  const char* x = std::getenv("DISPLAY");
  session.x_display = x && *x;
  return session;
}

}  // namespace dunra
