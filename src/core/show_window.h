#pragma once
#include <string>

namespace dunra {

struct App;

/// Posts to the main thread: un-minimise, show and focus the window `label`, then bring the
/// program to the front. Returns at once; a failure to post is ignored.
void show_window(App& app, const std::string& label);

}  // namespace dunra
