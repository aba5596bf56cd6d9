#pragma once
// What the application's own pages may ask of the shell besides their commands. Constant; any
// thread.
#include <string_view>

namespace dunra {

/// True for the shell operations a page may call: "invoke" (an application command), "version".
/// Everything else (emitting events, the tray, exiting, window setters) is refused.
bool page_may_call(std::string_view operation);

}  // namespace dunra
