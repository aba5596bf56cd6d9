#include "app/setup.h"

#include <mutex>
#include <string>

#include "account/login_prompt.h"
#include "capture/hotkey_binding.h"
#include "capture/overlay.h"
#include "context/default_icon.h"
#include "core/process_cells.h"
#include "core/log.h"
#include "platform/desktop.h"
#include "platform/shell.h"
#include "support/runtime.h"
#include "support/unicode.h"

namespace dunra {

Result<void> setup_app(App& app) {
  app_handle_cell().set(&app);
  return set_up_windows_and_tray(app);
}

Result<void> set_up_windows_and_tray(App& app) {
  // X11 has no activation policy to switch: the windows are all the program shows.
  if (app.shell->has_window(kOverlay)) apply_overlay_fullscreen(app);
  app.runtime->spawn([&app] { retry_overlay_panel(app); });

  const Config config = clone_config(*app.state);
  if (config.onboarded) {
    if (unicode::trim_white_space(config.auth_token).empty()) prompt_login_at_startup(app);
  } else {
    show_window(app, "onboarding");
  }
  tell_if_overlay_takes_focus(app);
  rebind_hotkey(config.hotkey);
  (void)app.desktop->set_autostart(config.autostart);

  if (auto tray = app.shell->build_tray(tray_spec(), [&app](std::string_view id) { on_tray_menu(app, id); },
                                        [&app](const TrayEvent& event) { on_tray_click(app, event); });
      !tray) {
    return tray;
  }
  append_log("[timing] setup_app hotovo");
  return {};
}

void hide_on_close(App& app, std::string_view label, WindowEvent event) {
  if (event == WindowEvent::CloseRequested) app.shell->hide_window(label);
}

void on_second_instance(App& app) { show_window(app, "settings"); }

TraySpec tray_spec() {
  return TraySpec{
      .icon = default_window_icon(),
      .tooltip = "Dunra — mluv a piš",
      .menu = {{"open", "Otevřít Dunru"}, {"settings", "Nastavení…"}, {"quit", "Konec"}},
      .menu_on_left_click = false,
  };
}

void on_tray_menu(App& app, std::string_view id) {
  if (id == "settings") show_window(app, "settings");
  else if (id == "open") show_window(app, "menu");
  else if (id == "quit") app.shell->request_exit(0);
}

void on_tray_click(App& app, const TrayEvent& event) {
  if (event.kind == TrayEventKind::Click && event.button == MouseButton::Left && event.state == MouseButtonState::Up) {
    show_window(app, "menu");
  }
}

}  // namespace dunra
