#pragma once
// Settings that reach WebKit's web processes only through the environment they inherit. The
// program sets them for its own web processes; the programs it starts for the user (the opener of
// links and files, its own next instance) get the environment without them, so that a browser
// the opener starts does not run as the program's pages do.
#include <string>
#include <vector>

namespace dunra {

/// Sets `name` to `value` unless the user set it already. Before any other thread runs.
void set_for_web_processes(const char* name, const char* value);

/// This process's environment ("NAME=value") without what `set_for_web_processes` set.
std::vector<std::string> environment_for_user_programs();

}  // namespace dunra
