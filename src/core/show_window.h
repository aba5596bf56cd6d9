#pragma once
// Showing a window from anywhere in the program.
#include <string_view>

#include "core/app.h"

namespace dunra {

/// Posts present_window to the main thread and returns at once; a failure to post is ignored.
/// Any thread.
void show_window(App& app, std::string_view label);
/// Un-minimises, shows and focuses the window when it exists, then brings the program to the
/// front in either case. Main thread.
void present_window(App& app, std::string_view label);

}  // namespace dunra
