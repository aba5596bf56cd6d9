#pragma once
// The clipboard as the copy of the selection reads it, from any thread but the main thread.
#include <cstdint>
#include <optional>
#include <string>

namespace dunra {

struct App;

/// The clipboard's text; nullopt when it holds none or could not be read in time.
std::optional<std::string> read_clipboard_text(App& app);
/// The marked-text selection's text (PRIMARY); nullopt as for read_clipboard_text.
std::optional<std::string> read_marked_text(App& app);
/// The clipboard's change count (it grows with every change by any program); nullopt when
/// the main loop did not answer.
std::optional<std::uint64_t> clipboard_change_count(App& app);

}  // namespace dunra
