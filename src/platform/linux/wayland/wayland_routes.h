#pragma once
// Which display server the session runs, and on Wayland the route each service takes, chosen
// from what the compositor offers (its registry's globals) and what the session has beside it.
// Pure: the probing is in wayland_probe.h.
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace dunra {

/// Whether the session is a Wayland one: WAYLAND_DISPLAY set, XDG_SESSION_TYPE "wayland", or no
/// DISPLAY at all. `env` reads a variable (nullopt when unset).
bool is_wayland_session(const std::function<std::optional<std::string>(std::string_view)>& env);

/// What the session offers the program.
struct WaylandSession {
  std::set<std::string> globals;  // the registry's interface names
  bool sway_ipc = false;          // SWAYSOCK names a socket
  bool x_display = false;         // XWayland's DISPLAY is set
  bool kglobalaccel = false;      // KDE's shortcut service (org.kde.kglobalaccel) is on the bus
  bool kwin = false;              // KWin (org.kde.KWin) is on the bus, with its scripting
  bool gnome = false;             // GNOME Shell or mutter: XDG_CURRENT_DESKTOP or their names on the bus
  bool remote_desktop_portal = false;  // the desktop portal offers RemoteDesktop
};

enum class HotkeyRoute { kSwayBindings, kKGlobalAccel, kCommand };
enum class ClipboardRoute { kDataControl, kXWayland, kNone };
enum class ChordRoute { kVirtualKeyboard, kKwinFakeInput, kRemoteDesktopPortal, kNone };
enum class FrontmostRoute { kForeignToplevel, kKwinScript, kXWaylandWindows, kNone };
enum class OverlayRoute { kLayerShell, kXWaylandPopup, kNone };

struct WaylandRoutes {
  HotkeyRoute hotkey = HotkeyRoute::kCommand;
  ClipboardRoute clipboard = ClipboardRoute::kNone;
  ChordRoute chord = ChordRoute::kNone;
  FrontmostRoute frontmost = FrontmostRoute::kNone;
  OverlayRoute overlay = OverlayRoute::kNone;
  bool kwin = false;  // the compositor is KWin: what is missing is said in its terms
  /// The whole shell goes through XWayland: its overlay must be an X window, and GTK's X11
  /// clipboard is then the one that reaches Wayland programs.
  bool shell_on_x11() const { return overlay == OverlayRoute::kXWaylandPopup; }
  /// The hotkey comes from the user's commands alone, but XWayland hands the program the keys of
  /// X windows: there a hold is heard as well.
  bool hotkey_held_in_x_windows() const { return hotkey == HotkeyRoute::kCommand && shell_on_x11(); }
  /// The compositor lets the program type no keys of its own, but XTest through XWayland reaches
  /// the X window in front.
  bool chords_in_x_windows() const {
    return shell_on_x11() && (chord == ChordRoute::kRemoteDesktopPortal || chord == ChordRoute::kNone);
  }
};

WaylandRoutes choose_routes(const WaylandSession& session);

/// The log's lines naming each route, one per service, in Czech.
std::vector<std::string> route_lines(const WaylandRoutes& routes);

}  // namespace dunra
