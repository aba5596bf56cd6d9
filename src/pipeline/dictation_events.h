#pragma once
// What a dictation tells the overlay: its stage, and taking the overlay away.
#include <string_view>

namespace dunra {

struct App;

/// "dunra://state" with `state` ("recording", "cleanup", "reconnect", "done", "error"); a failed
/// emit is ignored. Any thread.
void emit_state(App& app, std::string_view state);
/// Hides the window "overlay" on the main thread; returns at once, ignoring every error.
void hide_overlay(App& app);

}  // namespace dunra
