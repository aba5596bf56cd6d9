#include "capture/keyboard_commands.h"

#include "capture/hotkey_capture.h"

namespace dunra {

void register_keyboard_commands(CommandTable& table) {
  table.add("begin_hotkey_capture", CommandRuns::Main, [](App&, const CommandArgs&) -> CommandReply {
    begin_hotkey_capture();
    return nullptr;
  });
  table.add("cancel_hotkey_capture", CommandRuns::Main, [](App&, const CommandArgs&) -> CommandReply {
    cancel_hotkey_capture();
    return nullptr;
  });
}

}  // namespace dunra
