#pragma once
// What the application's own pages may ask of the shell besides their commands. Constant; any
// thread.
#include <string>
#include <vector>

namespace dunra {

/// The shell operations a page may call: "invoke" (an application command), "version", and the
/// update calls "check", "downloadAndInstall" and "relaunch". Everything else (emitting events,
/// the tray, exiting, window setters) is refused. Pages of any other origin get nothing.
std::vector<std::string> page_operations();

}  // namespace dunra
