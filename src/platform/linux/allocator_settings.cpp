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
  // Without fast bins a freed small block is merged with its neighbours at once. With them, the
  // hundreds of thousands of small blocks a large list frees on a worker pile up in an arena the
  // main thread shares, and its next larger request sorts them all in one go
  // (malloc_consolidate): 0.3 to 0.6 s of the main loop after a sign-in's merge of large lists.
  mallopt(M_MXFAST, 0);
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  mallopt(M_TRIM_THRESHOLD, 128 * 1024);
}

}  // namespace dunra
