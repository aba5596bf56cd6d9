#pragma once
// Running a child program to its end with its output collected, bounded by a time-out after which
// the child and everything it started are killed. Blocks the calling thread; any thread.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/result.h"

namespace dunra {

struct ProcessOutcome {
  std::optional<int> exit_code;  // set when the program exited; unset when a signal ended it
  bool timed_out = false;        // the time-out ran out and the program was killed
  std::string out;               // standard output
  std::string err;               // standard error
};

/// Runs `program` (a path, not looked up on PATH) with `args`, in this process's working folder
/// and environment, in a process group of its own. Fails with the system's error text when it
/// cannot be started.
Result<ProcessOutcome> run_process(const std::filesystem::path& program, const std::vector<std::string>& args,
                                   std::chrono::milliseconds timeout);

}  // namespace dunra
