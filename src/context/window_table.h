#pragma once
// The four windows of the application, each showing one embedded page, all created hidden.
#include <vector>

#include "platform/window_spec.h"

namespace dunra {

/// The window list in manifest order: overlay, settings, onboarding, menu.
std::vector<WindowSpec> window_table();

}  // namespace dunra
