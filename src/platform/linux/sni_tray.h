#pragma once
// The tray icon as a StatusNotifierItem on the session bus, its menu exported with
// libdbusmenu-glib, so that a click on the icon (Activate) and the menu stay distinct. Without a
// session bus or a StatusNotifierWatcher the program runs on; the item registers once a watcher
// appears. What goes wrong on the bus is told to `log`. Main thread only.
#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string_view>

#include "platform/tray.h"
#include "support/result.h"

namespace dunra {

class SniTray {
 public:
  static Result<std::unique_ptr<SniTray>> create(const TraySpec& spec, std::function<void(std::string_view id)> on_menu,
                                                 std::function<void(const TrayEvent&)> on_event,
                                                 std::function<void(std::string_view)> log);
  ~SniTray();
  SniTray(const SniTray&) = delete;
  SniTray& operator=(const SniTray&) = delete;

  struct State;

 private:
  explicit SniTray(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace dunra
