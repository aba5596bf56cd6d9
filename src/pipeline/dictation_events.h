#pragma once
// The ends of a dictation that others see: its stage, the overlay, and the recording flag.
#include <string_view>

namespace dunra {

struct App;

/// "dunra://state" with `state` ("recording", "cleanup", "reconnect", "done", "error"); a failed
/// emit is ignored. Any thread.
void emit_state(App& app, std::string_view state);
/// Hides the window "overlay" on the main thread; returns at once, ignoring every error.
void hide_overlay(App& app);
/// Clears the recording flag: the recorder may start the next recording.
void clear_recording(App& app);

}  // namespace dunra
