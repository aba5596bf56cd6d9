#pragma once
// The built-in description of the application that the shell is built with. Read-only.
#include <string>
#include <vector>

#include "context/assets.h"
#include "context/updater/updater_settings.h"
#include "context/window_table.h"
#include "platform/tray.h"

namespace dunra {

inline constexpr const char* kAppVersion = "0.6.6";

struct ApplicationContext {
  std::string product_name;
  std::string version;
  std::vector<WindowSpec> windows;
  const AssetTable* assets = nullptr;
  TrayIconImage default_icon;
  UpdaterSettings updater;  // the manifest's plugin settings hold only the updater's
};

/// Static data only; cannot fail.
ApplicationContext build_app_context(const AssetTable& assets);

}  // namespace dunra
