#pragma once
// A main-loop timer that fires once and may be moved before it fires.
#include <glib.h>

#include <functional>

namespace dunra {

/// Runs `fire` on the main loop once `after_ms` passed, in place of the timer `timer` holds (0
/// for none). `timer` holds the new timer's id until it fires, then 0; it must outlive the timer
/// or see it removed (g_source_remove) first.
void restart_one_shot(guint& timer, unsigned after_ms, std::function<void()> fire);

}  // namespace dunra
