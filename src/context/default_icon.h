#pragma once
#include "platform/tray.h"

namespace dunra {

/// The application's default window icon, also the tray icon: 32 by 32 straight RGBA, a black
/// mark on a white square with rounded corners, the corner pixels transparent.
TrayIconImage default_window_icon();

}  // namespace dunra
