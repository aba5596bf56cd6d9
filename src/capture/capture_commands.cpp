#include "capture/audio_commands.h"
#include "capture/keyboard_commands.h"
#include "capture/overlay_commands.h"
#include "core/commands.h"

namespace dunra {

void register_capture_commands(CommandTable& table) {
  register_keyboard_commands(table);
  register_audio_commands(table);
  register_overlay_commands(table);
}

}  // namespace dunra
