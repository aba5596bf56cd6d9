#include "capture/terminal_windows.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/app.h"
#include "support/unicode.h"

namespace dunra {

namespace {

// Window classes, lower-cased, as the terminals set them (instance or class name), and their
// Wayland app_ids.
constexpr std::array<std::string_view, 25> kTerminalClasses = {
    "xterm", "uxterm", "urxvt", "rxvt", "st", "st-256color",
    // VTE terminals
    "gnome-terminal", "gnome-terminal-server", "xfce4-terminal", "mate-terminal", "tilix", "terminator",
    "kgx", "org.gnome.console",
    "konsole", "kitty", "alacritty", "org.wezfurlong.wezterm", "wezterm", "qterminal", "lxterminal",
    // Wayland app_ids of those that differ from their X11 classes
    "foot", "footclient", "org.gnome.terminal", "org.kde.konsole",
};

bool names_a_terminal(std::string_view name) {
  if (name.empty()) return false;
  const std::string lower = unicode::ascii_lower(name);
  return std::find(kTerminalClasses.begin(), kTerminalClasses.end(), lower) != kTerminalClasses.end();
}

}  // namespace

bool is_terminal_window(const FrontmostWindow& window) {
  return names_a_terminal(window.window_instance) || names_a_terminal(window.window_class);
}

bool terminal_has_focus(App& app) {
  if (!app.frontmost) return false;
  auto window = app.frontmost->frontmost();
  return window && is_terminal_window(*window);
}

}  // namespace dunra
