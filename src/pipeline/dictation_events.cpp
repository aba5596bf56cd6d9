#include "pipeline/dictation_events.h"

#include "core/app.h"
#include "platform/shell.h"

namespace dunra {

void emit_state(App& app, std::string_view state) { app.shell->emit("dunra://state", state); }

void hide_overlay(App& app) {
  Shell* shell = app.shell;
  shell->post_main([shell] { shell->hide_window("overlay"); });
}

void clear_recording(App& app) { app.state->recording->store(false); }

}  // namespace dunra
