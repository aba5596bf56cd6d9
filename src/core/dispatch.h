#pragma once
// The one handler the shell is given for every page command.
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/app.h"
#include "core/commands.h"

namespace dunra {

/// Runs the command `name` (exact byte comparison) and answers through `respond` exactly once.
/// A main command runs and answers before this returns (the shell times the main thread's whole
/// span of a call); an async command is moved into
/// a task on app.runtime and answers when it ends, an in-order one after those called before it. False, without answering, when the name is
/// unknown. Main thread. `app` and `table` must outlive every async call.
bool dispatch_command(App& app, const CommandTable& table, std::string name, nlohmann::json args,
                      std::function<void(CommandReply)> respond);

}  // namespace dunra
