#include "platform/linux/wayland/wayland_globals.h"

#include <cstdlib>

namespace dunra {

namespace {

using Each = std::function<void(const WaylandGlobal&)>;

const std::set<std::string>& hidden_globals() {
  static const std::set<std::string> hidden = [] {
    const char* list = std::getenv("DUNRA_WAYLAND_HIDDEN_GLOBALS");
    return global_name_list(list ? list : "");
  }();
  return hidden;
}

void on_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
  if (hidden_by_test(interface)) return;
  (*static_cast<const Each*>(data))(WaylandGlobal{registry, name, interface, version});
}

void ignore_global_removed(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistryListener = {on_global, ignore_global_removed};

}  // namespace

std::set<std::string> global_name_list(std::string_view list) {
  std::set<std::string> names;
  while (!list.empty()) {
    auto comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    auto first = item.find_first_not_of(" \t");
    if (first == std::string_view::npos) continue;
    names.emplace(item.substr(first, item.find_last_not_of(" \t") - first + 1));
  }
  return names;
}

bool hidden_by_test(std::string_view name) { return hidden_globals().contains(std::string(name)); }

bool for_each_global(wl_display* display, const Each& each) {
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, const_cast<Each*>(&each));
  bool answered = wl_display_roundtrip(display) >= 0;
  wl_registry_destroy(registry);
  return answered;
}

}  // namespace dunra
