#pragma once
#include <memory>

namespace dunra {

class Platform;

/// The whole start-up, then the shell's event loop on this (the main) thread until the program
/// exits; returns the process's exit status.
int run(std::unique_ptr<Platform> platform);

}  // namespace dunra
