#include "core/core_commands.h"

namespace dunra {

void register_core_commands(CommandTable& table) {
  register_settings_commands(table);
  register_window_commands(table);
  register_store_commands(table);
}

}  // namespace dunra
