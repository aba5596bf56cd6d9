#pragma once
// How the shell hands a page's command to the program: the one dispatcher it is given.
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "support/result.h"

namespace dunra {

using CommandReply = Result<nlohmann::ordered_json>;

/// Runs one page command: answers false at once for an unknown name (the shell then rejects the
/// call), else true, and calls `respond` exactly once, from any thread, now or later.
using CommandDispatcher =
    std::function<bool(std::string name, nlohmann::json args, std::function<void(CommandReply)> respond)>;

/// The shell's rejection of a name the dispatcher does not serve: "Command {name} not found".
inline std::string command_not_found_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

}  // namespace dunra
