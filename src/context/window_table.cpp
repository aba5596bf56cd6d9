#include "context/window_table.h"

namespace dunra {
namespace {

// The dark theme's background of the menu, settings and onboarding pages (theme.css).
constexpr const char* kPageBackground = "#0B090A";

WindowSpec window(const char* label, const char* url, const char* title, int width, int height) {
  WindowSpec spec;
  spec.label = label;
  spec.url = url;
  spec.title = title;
  spec.size = {width, height};
  spec.background = kPageBackground;
  return spec;
}

}  // namespace

std::vector<WindowSpec> window_table() {
  WindowSpec overlay = window("overlay", "overlay.html", "Dunra", 360, 108);
  overlay.resizable = false;
  overlay.focus = false;
  overlay.decorations = false;
  overlay.transparent = true;
  overlay.shadow = false;
  overlay.always_on_top = true;
  overlay.skip_taskbar = true;
  overlay.own_web_process = true;

  // The main window, settings and onboarding stay hidden through most runs (the program waits in
  // the tray): their pages are loaded at their first show, which spares their documents' memory
  // in the shared web process until then. Only the overlay must be ready at a press.
  WindowSpec settings = window("settings", "settings.html", "Dunra — Nastavení", 760, 600);
  settings.min_size = WindowSize{500, 420};
  settings.page_at_first_show = true;

  WindowSpec onboarding = window("onboarding", "onboarding.html", "Vítej ve Dunře", 640, 760);
  onboarding.center = true;
  onboarding.resizable = false;
  onboarding.page_at_first_show = true;
  onboarding.microphone = true;  // the level meter of its set-up step

  WindowSpec menu = window("menu", "menu.html", "Dunra", 860, 600);
  menu.min_size = WindowSize{560, 440};
  menu.center = true;
  menu.page_at_first_show = true;

  return {overlay, settings, onboarding, menu};
}

}  // namespace dunra
