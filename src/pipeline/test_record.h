#pragma once
// A 4 s trial dictation from the settings page: recorded, recognised by upload, cleaned up,
// corrected and replied; nothing is pasted or kept in the history.
#include <string>

#include "support/result.h"

namespace dunra {

struct App;
class UploadEngine;
class Cleanup;

/// The recognised text (as the last text step left it), or "Dunra už nahrává." while another
/// recording runs, or a Czech error text for a microphone that did not start or an empty text.
/// Blocking: waits the 4 s of the recording; runs as an async command.
Result<std::string> test_record(App& app, UploadEngine& upload, Cleanup& cleanup);

}  // namespace dunra
