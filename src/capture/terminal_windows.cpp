#include "capture/terminal_windows.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/app.h"
#include "support/unicode.h"

namespace dunra {

namespace {

// Window classes and executables, lower-cased, as the terminals set and name them (instance or
// class name, or the executable's file name), and their Wayland app_ids.
constexpr auto kTerminalClasses = std::to_array<std::string_view>({
    "xterm", "uxterm", "urxvt", "rxvt", "rxvt-unicode", "st", "st-256color", "stterm",
    // VTE terminals
    "gnome-terminal", "gnome-terminal-server", "xfce4-terminal", "mate-terminal", "tilix", "terminator",
    "kgx", "org.gnome.console", "sakura", "guake", "tilda", "lxterminal", "roxterm", "termit",
    "konsole", "yakuake", "qterminal", "kitty", "alacritty", "org.wezfurlong.wezterm", "wezterm", "wezterm-gui",
    "terminology", "mlterm", "zutty", "cool-retro-term", "pterm", "eterm", "aterm", "deepin-terminal",
    // Wayland app_ids of those that differ from their X11 classes
    "foot", "footclient", "org.gnome.terminal", "org.kde.konsole",
    // editors with keymaps of their own
    "emacs", "gvim",
});

bool names_a_terminal(std::string_view name) {
  if (name.empty()) return false;
  const std::string lower = unicode::ascii_lower(name);
  return std::find(kTerminalClasses.begin(), kTerminalClasses.end(), lower) != kTerminalClasses.end();
}

}  // namespace

bool is_terminal_window(const FrontmostWindow& window) {
  return names_a_terminal(window.window_instance) || names_a_terminal(window.window_class) ||
         names_a_terminal(window.executable);
}

bool terminal_has_focus(App& app) {
  if (!app.frontmost) return false;
  auto window = app.frontmost->frontmost();
  return window && is_terminal_window(*window);
}

}  // namespace dunra
