#pragma once
#include "core/commands.h"

namespace dunra {

/// set_overlay_style and active_window_info, both main commands.
void register_overlay_commands(CommandTable& table);

}  // namespace dunra
