#pragma once
// The shell's update calls of the pages, served by the updater: the check and the installation
// on the blocking pool, the relaunch on the main thread.
#include "core/app.h"
#include "platform/platform.h"

namespace dunra {

class Updater;

/// `updater` must outlive the calls. The relaunch starts the updater's program through the
/// desktop and then ends the event loop with exit code 0.
UpdateCalls make_update_calls(App& app, Updater& updater);

}  // namespace dunra
