#pragma once
// Terminal emulators, known by their window class (on Wayland their app_id, which the front
// application's window class carries) or their executable: they take no Control+V paste (a bare
// ^V goes to the program inside as quoted-insert) and read Control+C as an interrupt, so text
// reaches them by the selection paste (Shift+Insert) they all honour. Editors with keymaps of
// their own (Emacs, gvim) read Control+V and Control+C as commands too and take the same road.
#include "platform/frontmost.h"

namespace dunra {

struct App;

/// Whether `window` takes the selection paste: a terminal emulator or such an editor, by either
/// part of its window class or by its executable.
bool is_terminal_window(const FrontmostWindow& window);
/// Whether the focused window is a terminal's; false when it cannot be told.
bool terminal_has_focus(App& app);

}  // namespace dunra
