#pragma once
// The set-up step that the shell runs once its windows exist, and the handlers of window closes,
// second launches and the tray.
#include <string_view>

#include "core/app.h"
#include "core/show_window.h"
#include "platform/platform.h"
#include "platform/tray.h"
#include "support/result.h"

namespace dunra {

/// Main thread, once: publishes the handle (APP_HANDLE), then set_up_windows_and_tray. An error
/// only when the tray cannot be built; the shell then ends.
Result<void> setup_app(App& app);
/// Every step of setup_app after the handle is published; the process-wide cell stays untouched.
Result<void> set_up_windows_and_tray(App& app);

/// A close request hides the window; it is never destroyed.
void hide_on_close(App& app, std::string_view label, WindowEvent event);
/// A later launch of the program shows "settings".
void on_second_instance(App& app);

/// The tray icon, its tooltip and its menu "open", "settings", "quit".
TraySpec tray_spec();
void on_tray_menu(App& app, std::string_view id);
/// A released left click shows "menu"; every other event is ignored.
void on_tray_click(App& app, const TrayEvent& event);

}  // namespace dunra
