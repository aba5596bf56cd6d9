#include "platform/linux/wayland/wayland_routes.h"

namespace dunra {

bool is_wayland_session(const std::function<std::optional<std::string>(std::string_view)>& env) {
  auto set = [&](std::string_view name) {
    auto value = env(name);
    return value && !value->empty();
  };
  return set("WAYLAND_DISPLAY") || env("XDG_SESSION_TYPE") == "wayland" || !set("DISPLAY");
}

WaylandRoutes choose_routes(const WaylandSession& s) {
  auto offers = [&](const char* name) { return s.globals.contains(name); };
  WaylandRoutes r;
  r.hotkey = s.sway_ipc ? HotkeyRoute::kSwayBindings : HotkeyRoute::kCommand;
  if (offers("zwlr_layer_shell_v1")) r.overlay = OverlayRoute::kLayerShell;
  else if (s.x_display) r.overlay = OverlayRoute::kXWaylandPopup;
  if (offers("zwlr_data_control_manager_v1")) r.clipboard = ClipboardRoute::kDataControl;
  else if (r.shell_on_x11()) r.clipboard = ClipboardRoute::kXWayland;
  if (offers("zwp_virtual_keyboard_manager_v1") && offers("wl_seat")) r.chord = ChordRoute::kVirtualKeyboard;
  if (offers("zwlr_foreign_toplevel_manager_v1")) r.frontmost = FrontmostRoute::kForeignToplevel;
  return r;
}

std::vector<std::string> route_lines(const WaylandRoutes& r) {
  std::vector<std::string> lines;
  lines.push_back(r.hotkey == HotkeyRoute::kSwayBindings
                      ? "wayland: hotkey přes vazby kompozitoru sway (SWAYSOCK)"
                      : "wayland: kompozitor nedává klávesy programům — hotkey jen z příkazu `dunra --hotkey "
                        "press|release|toggle`, který si přiřadíš v kompozitoru");
  switch (r.clipboard) {
    case ClipboardRoute::kDataControl: lines.push_back("wayland: schránka přes zwlr_data_control_manager_v1"); break;
    case ClipboardRoute::kXWayland: lines.push_back("wayland: schránka přes XWayland"); break;
    case ClipboardRoute::kNone:
      lines.push_back("wayland: schránku bez fokusu nastavit nelze (chybí data-control i XWayland)");
      break;
  }
  lines.push_back(r.chord == ChordRoute::kVirtualKeyboard
                      ? "wayland: vkládání přes virtuální klávesnici (zwp_virtual_keyboard_v1)"
                      : "wayland: kompozitor nedovoluje psát klávesy za uživatele — text zůstane ve schránce, "
                        "vlož ho Ctrl+V");
  lines.push_back(r.frontmost == FrontmostRoute::kForeignToplevel
                      ? "wayland: aplikace v popředí přes zwlr_foreign_toplevel_manager_v1"
                      : "wayland: aplikaci v popředí kompozitor neprozradí — styl psaní bude „ostatní“");
  switch (r.overlay) {
    case OverlayRoute::kLayerShell: lines.push_back("wayland: overlay jako vrstva (zwlr_layer_shell_v1)"); break;
    case OverlayRoute::kXWaylandPopup: lines.push_back("wayland: overlay jako okno XWaylandu bez fokusu"); break;
    case OverlayRoute::kNone:
      lines.push_back("wayland: overlay se nezobrazí (chybí vrstvy i XWayland)");
      break;
  }
  return lines;
}

}  // namespace dunra
