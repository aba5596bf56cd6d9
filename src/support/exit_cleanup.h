#pragma once
// What must not outlive the process when it ends in the middle of some work: a child program
// still running, a file that holds the user's voice. The process ends with _Exit, so no
// destructor runs; its end calls run_exit_cleanups() first. Any thread.
#include <cstdint>
#include <functional>

namespace dunra {

/// Registers `step` for the end of the process while this object lives; the work that ends
/// normally drops it unrun by destroying the object.
class ExitCleanup {
 public:
  explicit ExitCleanup(std::function<void()> step);
  ~ExitCleanup();
  ExitCleanup(const ExitCleanup&) = delete;
  ExitCleanup& operator=(const ExitCleanup&) = delete;

 private:
  std::uint64_t id_;
};

/// Runs every registered step, in the order they were registered, each once. Steps must be
/// short and must not register or drop cleanups themselves.
void run_exit_cleanups();

}  // namespace dunra
