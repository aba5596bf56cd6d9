#include "capture/frontmost.h"
#include "capture/overlay.h"
#include "capture/overlay_commands.h"

namespace dunra {

void register_overlay_commands(CommandTable& table) {
  table.add("set_overlay_style", CommandRuns::Main, [](App& app, const CommandArgs& args) -> CommandReply {
    auto scale = args.number("scale");
    if (!scale) return fail(scale.error());
    auto opacity = args.number("opacity");
    if (!opacity) return fail(opacity.error());
    apply_overlay_style(app, *scale, *opacity);
    return nullptr;
  });
  table.add("active_window_info", CommandRuns::Main,
            [](App& app, const CommandArgs&) -> CommandReply { return active_window_info(app); });
}

}  // namespace dunra
