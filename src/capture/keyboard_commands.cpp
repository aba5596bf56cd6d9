#include "capture/keyboard_commands.h"

#include "capture/hotkey_capture.h"
#include "capture/key_listener.h"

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
  // Where the desktop gives the hotkey no route, what the user can do; null where it has one.
  table.add("hotkey_route_note", CommandRuns::Main, [](App&, const CommandArgs&) -> CommandReply {
    std::string note = hotkey_route_missing_now();
    if (note.empty()) return nullptr;
    return nlohmann::ordered_json(note);
  });
}

}  // namespace dunra
