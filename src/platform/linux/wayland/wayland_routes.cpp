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
  r.kwin = s.kwin;
  if (s.sway_ipc) r.hotkey = HotkeyRoute::kSwayBindings;
  else if (s.kglobalaccel) r.hotkey = HotkeyRoute::kKGlobalAccel;
  if (offers("zwlr_layer_shell_v1")) r.overlay = OverlayRoute::kLayerShell;
  else if (s.x_display) r.overlay = OverlayRoute::kXWaylandPopup;
  if (offers("zwlr_data_control_manager_v1")) r.clipboard = ClipboardRoute::kDataControl;
  else if (r.shell_on_x11()) r.clipboard = ClipboardRoute::kXWayland;
  // KWin offers fake input only to a program whose desktop entry asks for it: where it is
  // there, it was granted to this one.
  if (offers("org_kde_kwin_fake_input")) r.chord = ChordRoute::kKwinFakeInput;
  else if (offers("zwp_virtual_keyboard_manager_v1") && offers("wl_seat")) r.chord = ChordRoute::kVirtualKeyboard;
  else if (s.remote_desktop_portal) r.chord = ChordRoute::kRemoteDesktopPortal;
  if (offers("zwlr_foreign_toplevel_manager_v1")) r.frontmost = FrontmostRoute::kForeignToplevel;
  else if (s.kwin) r.frontmost = FrontmostRoute::kKwinScript;
  else if (r.shell_on_x11()) r.frontmost = FrontmostRoute::kXWaylandWindows;
  return r;
}

std::vector<std::string> route_lines(const WaylandRoutes& r) {
  std::vector<std::string> lines;
  switch (r.hotkey) {
    case HotkeyRoute::kSwayBindings: lines.push_back("wayland: hotkey přes vazby kompozitoru sway (SWAYSOCK)"); break;
    case HotkeyRoute::kKGlobalAccel:
      lines.push_back("wayland: hotkey přes globální zkratky KDE (org.kde.kglobalaccel)");
      break;
    case HotkeyRoute::kCommand:
      lines.push_back(r.hotkey_held_in_x_windows()
                          ? "wayland: kompozitor nedává klávesy programům — hotkey z příkazu `dunra --hotkey "
                            "press|release|toggle`, který si přiřadíš v kompozitoru; v oknech X11 (XWayland) "
                            "ho Dunra slyší i sama, i držený"
                          : "wayland: kompozitor nedává klávesy programům — hotkey jen z příkazu `dunra --hotkey "
                            "press|release|toggle`, který si přiřadíš v kompozitoru");
      break;
  }
  switch (r.clipboard) {
    case ClipboardRoute::kDataControl: lines.push_back("wayland: schránka přes zwlr_data_control_manager_v1"); break;
    case ClipboardRoute::kXWayland: lines.push_back("wayland: schránka přes XWayland"); break;
    case ClipboardRoute::kNone:
      lines.push_back("wayland: schránku bez fokusu nastavit nelze (chybí data-control i XWayland)");
      break;
  }
  std::string x_windows = r.chords_in_x_windows() ? "do oken X11 (XWayland) vkládání přes XTest; do ostatních " : "";
  switch (r.chord) {
    case ChordRoute::kVirtualKeyboard:
      lines.push_back("wayland: vkládání přes virtuální klávesnici (zwp_virtual_keyboard_v1)");
      break;
    case ChordRoute::kKwinFakeInput:
      lines.push_back("wayland: vkládání přes falešný vstup KWinu (org_kde_kwin_fake_input)");
      break;
    case ChordRoute::kRemoteDesktopPortal:
      lines.push_back("wayland: " + x_windows +
                      "vkládání přes portál vzdálené plochy (org.freedesktop.portal.RemoteDesktop) — při prvním "
                      "vložení se systém zeptá na svolení" +
                      (r.kwin ? "; bez ptaní píše klávesy jen program spuštěný z nainstalovaného spouštěče Dunry "
                                "(app.dunra.Dunra.desktop)"
                              : ""));
      break;
    case ChordRoute::kNone:
      lines.push_back(r.kwin ? "wayland: KWin dovolí psát klávesy jen programu spuštěnému z nainstalovaného spouštěče "
                               "Dunry (app.dunra.Dunra.desktop) — text zůstane ve schránce, vlož ho Ctrl+V"
                             : "wayland: " + x_windows +
                                   "kompozitor nedovoluje psát klávesy za uživatele — text zůstane ve schránce, "
                                   "vlož ho Ctrl+V");
      break;
  }
  switch (r.frontmost) {
    case FrontmostRoute::kForeignToplevel:
      lines.push_back("wayland: aplikace v popředí přes zwlr_foreign_toplevel_manager_v1");
      break;
    case FrontmostRoute::kKwinScript: lines.push_back("wayland: aplikace v popředí přes skript KWinu"); break;
    case FrontmostRoute::kXWaylandWindows:
      lines.push_back("wayland: aplikace v popředí jen u oken X11 (XWayland); u oken Waylandu ji kompozitor "
                      "neprozradí — styl psaní bude „ostatní“");
      break;
    case FrontmostRoute::kNone:
      lines.push_back("wayland: aplikaci v popředí kompozitor neprozradí — styl psaní bude „ostatní“");
      break;
  }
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
