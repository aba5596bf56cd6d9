#pragma once
// Terminal emulators, known by their window class (on Wayland their app_id, which the front
// application's window class carries): they take no Control+V paste (a bare ^V goes
// to the program inside as quoted-insert) and read Control+C as an interrupt, so text reaches
// them by the selection paste (Shift+Insert) they all honour.
#include "platform/frontmost.h"

namespace dunra {

struct App;

/// Whether `window` belongs to a terminal emulator, by either part of its window class.
bool is_terminal_window(const FrontmostWindow& window);
/// Whether the focused window is a terminal's; false when it cannot be told.
bool terminal_has_focus(App& app);

}  // namespace dunra
