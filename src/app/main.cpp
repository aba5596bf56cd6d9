#include <cstdio>
#include <string_view>

#include "app/run.h"
#include "context/app_context.h"
#include "core/data_dir.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  // The updater runs a new version this way before it replaces the running one.
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::printf("dunra %s\n", dunra::kAppVersion);
    return 0;
  }
  return dunra::run(dunra::make_platform(dunra::app_data_dir()));
}
