#pragma once
// How any part of the program shows a window.
#include <string_view>

#include "core/app.h"

namespace dunra {

/// Any thread: posts present_window to the main thread and returns; a failed post is ignored.
void show_window(App& app, std::string_view label);
/// Main thread: un-minimise, show and focus the window (when it exists), then bring the program
/// to the front.
void present_window(App& app, std::string_view label);

}  // namespace dunra
