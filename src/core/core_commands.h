#pragma once
// The core's commands, registered by job; register_core_commands adds all of them.
#include "core/commands.h"

namespace dunra {

void register_window_commands(CommandTable& table);
void register_store_commands(CommandTable& table);
void register_settings_commands(CommandTable& table);

}  // namespace dunra
