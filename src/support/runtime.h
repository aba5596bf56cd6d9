#pragma once
// The async runtime: tasks (commands, the dictation task, service calls, timers) and a separate
// pool for blocking work (paste, copy, child processes). Tasks are plain functions that may
// wait through the Clock. Safe to call from any thread.
#include <functional>

namespace dunra {

class Runtime {
 public:
  virtual ~Runtime() = default;
  /// Runs `task` on the runtime's threads.
  virtual void spawn(std::function<void()> task) = 0;
  /// Runs `work` on the blocking pool.
  virtual void spawn_blocking(std::function<void()> work) = 0;
};

}  // namespace dunra
