#include "core/dispatch.h"

#include <fmt/format.h>

#include "support/runtime.h"

namespace dunra {

std::string command_not_found_text(std::string_view name) { return fmt::format("Command {} not found", name); }

bool dispatch_command(App& app, const CommandTable& table, std::string name, nlohmann::json args,
                      std::function<void(CommandReply)> respond) {
  const CommandSpec* spec = table.find(name);
  if (!spec) return false;
  if (spec->runs == CommandRuns::Main) {
    respond(spec->handler(app, CommandArgs(std::move(name), std::move(args))));
    return true;
  }
  app.runtime->spawn([&app, handler = spec->handler, name = std::move(name), args = std::move(args),
                      respond = std::move(respond)]() mutable {
    respond(handler(app, CommandArgs(std::move(name), std::move(args))));
  });
  return true;
}

}  // namespace dunra
