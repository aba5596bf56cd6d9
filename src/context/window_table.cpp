#include "context/window_table.h"

namespace dunra {
namespace {

WindowSpec window(const char* label, const char* url, const char* title, int width, int height) {
  WindowSpec spec;
  spec.label = label;
  spec.url = url;
  spec.title = title;
  spec.size = {width, height};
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

  WindowSpec settings = window("settings", "settings.html", "Dunra — Nastavení", 760, 600);
  settings.min_size = WindowSize{500, 420};

  WindowSpec onboarding = window("onboarding", "onboarding.html", "Vítej ve Dunře", 640, 760);
  onboarding.center = true;
  onboarding.resizable = false;

  WindowSpec menu = window("menu", "menu.html", "Dunra", 860, 600);
  menu.min_size = WindowSize{560, 440};
  menu.center = true;

  return {overlay, settings, onboarding, menu};
}

}  // namespace dunra
