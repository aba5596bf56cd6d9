#pragma once
// The last step of a dictation: the text into the focused application.
#include <cstdint>
#include <string>

namespace dunra {

struct App;

/// Pastes `text` on the blocking pool and waits for it. False, after a line on standard error
/// and in the log, when the text could not be put on the clipboard.
bool paste_result(App& app, const std::string& text);

/// The "net" error display of a paste that failed, on the overlay the dictation had already
/// hidden; it is shown again unless a recording newer than `serial` owns it.
void show_paste_error(App& app, std::uint64_t serial);

}  // namespace dunra
