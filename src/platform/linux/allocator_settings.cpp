#include "platform/linux/allocator_settings.h"

#include <malloc.h>

namespace dunra {

void set_allocator_limits() {
  // glibc gives each new thread an arena of its own (up to eight per core, some fifty here: the
  // runtime's pools, capture, GTK's and WebKit's threads) and, once a large block was freed,
  // keeps up to twice its size free at the top of each: the program grew by about 10 kB a
  // dictation for hundreds of dictations, most of it free memory held in the threads' arenas.
  // Four shared arenas reuse one another's free blocks, and fixed thresholds give large blocks
  // back at once.
  mallopt(M_ARENA_MAX, 4);
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  mallopt(M_TRIM_THRESHOLD, 128 * 1024);
}

}  // namespace dunra
