#pragma once
// The last step of a dictation: the text into the focused application.
#include <cstdint>
#include <optional>
#include <string>

#include "capture/paste.h"

namespace dunra {

struct App;

/// Pastes `text` on the blocking pool and waits for it: Typed, or Copied when the text is on the
/// clipboard but no chord could be typed (the paste logged why). None, after a line on standard
/// error and in the log, when the text could not be put on the clipboard.
std::optional<PasteOutcome> paste_result(App& app, const std::string& text);

/// The notice of a paste left on the clipboard: the overlay, shown again unless a recording
/// newer than `serial` owns it, tells the user to paste it themselves.
void show_copied_notice(App& app, std::uint64_t serial);

/// The "net" error display of a paste that failed, on the overlay the dictation had already
/// hidden; it is shown again unless a recording newer than `serial` owns it.
void show_paste_error(App& app, std::uint64_t serial);

}  // namespace dunra
