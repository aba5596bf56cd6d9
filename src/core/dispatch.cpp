#include "core/dispatch.h"

#include <exception>

#include "support/runtime.h"

namespace dunra {

namespace {

// A handler that throws is answered with the exception's text: the page waits for exactly one
// answer, and nothing may unwind into the shell or end a runtime thread.
CommandReply run_handler(const CommandHandler& handler, App& app, CommandArgs args) {
  try {
    return handler(app, args);
  } catch (const std::exception& e) {
    return fail(e.what());
  } catch (...) {
    return fail("the command failed");
  }
}

}  // namespace

bool dispatch_command(App& app, const CommandTable& table, std::string name, nlohmann::json args,
                      std::function<void(CommandReply)> respond) {
  const CommandSpec* spec = table.find(name);
  if (!spec) return false;
  if (spec->runs == CommandRuns::Main) {
    respond(run_handler(spec->handler, app, CommandArgs(std::move(name), std::move(args))));
    return true;
  }
  app.runtime->spawn([&app, handler = spec->handler, name = std::move(name), args = std::move(args),
                      respond = std::move(respond)]() mutable {
    respond(run_handler(handler, app, CommandArgs(std::move(name), std::move(args))));
  });
  return true;
}

}  // namespace dunra
