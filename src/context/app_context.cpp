#include "context/app_context.h"

#include "context/default_icon.h"

namespace dunra {

ApplicationContext build_app_context(const AssetTable& assets) {
  return ApplicationContext{
      .product_name = "Dunra",
      .version = kAppVersion,
      .windows = window_table(),
      .assets = &assets,
      .default_icon = default_window_icon(),
      .updater = updater_settings(),
  };
}

}  // namespace dunra
