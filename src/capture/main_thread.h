#pragma once
// Running window work on the main thread from any thread and waiting for it.
#include <functional>

namespace dunra {

class Shell;

/// Runs `fn` on the main thread and returns when it ran; inline on the main thread. Returns at
/// once, without running it, when the event loop is gone.
void run_on_main(Shell& shell, std::function<void()> fn);

}  // namespace dunra
