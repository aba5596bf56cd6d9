#pragma once
// The last step of a dictation: the text into the focused application.
#include <string>

namespace dunra {

struct App;

/// Pastes `text` on the blocking pool and waits for it. False, after a line on standard error
/// and in the log, when the text could not be put on the clipboard.
bool paste_result(App& app, const std::string& text);

}  // namespace dunra
