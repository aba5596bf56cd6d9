#pragma once
// A 4 s trial dictation from the settings page: recorded, recognised by upload, cleaned up,
// corrected and replied; nothing is pasted or kept in the history.
#include <string>

#include "support/result.h"

namespace dunra {

struct App;
class UploadEngine;
class Cleanup;

/// The recognised text, or one of the Czech error texts. Blocking; runs as an async command.
Result<std::string> test_record(App& app, UploadEngine& upload, Cleanup& cleanup);

}  // namespace dunra
