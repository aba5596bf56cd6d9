#pragma once
// Running a child program to its end with its output collected, bounded by a time-out and by
// output limits after which the child and everything it started are killed, as they are when the
// process ends meanwhile (support/exit_cleanup.h); when this process is killed outright, a small
// watcher of the run ends the program and what it started too. Blocks the calling thread; any
// thread.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/result.h"

namespace dunra {

/// How much output is kept; neither stream can take more memory than this.
struct OutputLimits {
  std::size_t out = 1 << 20;        // standard output beyond this ends the run
  std::size_t err_kept = 8 << 10;   // of a longer standard error, this much of its start and of its end
};

struct ProcessOutcome {
  std::optional<int> exit_code;  // set when the program exited; unset when a signal ended it
  bool timed_out = false;        // the time-out ran out and the program was killed
  bool out_too_long = false;     // standard output passed its limit and the program was killed
  std::string out;               // standard output, at most its limit
  std::string err;               // standard error; when too long its start and end around a note
};

/// Runs `program` (a path, not looked up on PATH) with `args`, in this process's working folder
/// and environment, in a process group of its own. `started`, when given, is told the group's id
/// once the program runs. Fails with the system's error text when it cannot be started.
Result<ProcessOutcome> run_process(const std::filesystem::path& program, const std::vector<std::string>& args,
                                   std::chrono::milliseconds timeout, OutputLimits limits = {},
                                   const std::function<void(pid_t)>& started = {});

}  // namespace dunra
