#include "capture/keyboard_commands.h"

#include "capture/hotkey_capture.h"
#include "capture/key_listener.h"
#include "capture/toggle_shortcut_route.h"
#include "platform/key_injector.h"

namespace dunra {
namespace {

CommandReply note_reply(const std::optional<RouteNote>& note) {
  if (!note) return nullptr;
  nlohmann::ordered_json params = nlohmann::ordered_json::object();
  for (const auto& [name, value] : note->params) params[name] = value;
  return nlohmann::ordered_json{{"code", note->code}, {"params", params}};
}

}  // namespace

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
  table.add("hotkey_route_note", CommandRuns::Main,
            [](App&, const CommandArgs&) -> CommandReply { return note_reply(hotkey_route_missing_now()); });
  // Where the desktop lets the program type no paste chord, why; null where it can.
  table.add("chord_route_note", CommandRuns::Main, [](App& app, const CommandArgs&) -> CommandReply {
    return note_reply(app.injector ? app.injector->chord_route_missing() : std::nullopt);
  });
  table.add("gnome_shortcut_state", CommandRuns::Main,
            [](App& app, const CommandArgs&) -> CommandReply { return toggle_shortcut_state(app); });
  table.add("add_gnome_shortcut", CommandRuns::Main, [](App& app, const CommandArgs& args) -> CommandReply {
    auto hotkey = args.text("hotkey");
    if (!hotkey) return fail(hotkey.error());
    return add_toggle_shortcut(app, *hotkey);
  });
  table.add("remove_gnome_shortcut", CommandRuns::Main,
            [](App& app, const CommandArgs&) -> CommandReply { return remove_toggle_shortcut(app); });
}

}  // namespace dunra
