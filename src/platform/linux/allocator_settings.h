#pragma once
// The settings of glibc's allocator that the program runs with.

namespace dunra {

/// Few shared arenas and fixed thresholds. Before any other thread runs.
void set_allocator_limits();

}  // namespace dunra
