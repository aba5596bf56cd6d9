#pragma once
// Recognising the newest kept failed recording once more.
#include "support/result.h"

#include <string>

namespace dunra {

struct App;
class Cleanup;

/// The final text (also put on the clipboard and into the history), or "none", "login",
/// "empty", the read error or the recognition error. Blocking; runs as an async command.
Result<std::string> retry_last_failed(App& app, Cleanup& cleanup);

}  // namespace dunra
