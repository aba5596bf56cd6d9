#pragma once
#include <memory>

namespace dunra {

class Platform;

/// The whole start-up, then the shell's event loop on this (the main) thread until the program
/// exits. Returns (with 0) only when the launch was handed over to a running instance; otherwise
/// it ends the process with the loop's exit status, without waiting for threads or tasks.
int run(std::unique_ptr<Platform> platform);

}  // namespace dunra
