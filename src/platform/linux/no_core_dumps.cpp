#include "platform/linux/no_core_dumps.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace dunra {

void keep_secrets_out_of_core_dumps() {
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  // Only the soft limit: the programs it starts (the browser through xdg-open) may raise theirs.
  rlimit core{};
  if (getrlimit(RLIMIT_CORE, &core) == 0) {
    core.rlim_cur = 0;
    setrlimit(RLIMIT_CORE, &core);
  }
}

}  // namespace dunra
