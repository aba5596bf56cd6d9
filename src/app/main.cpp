#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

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
  if (auto handled = dunra::run_instance_command(dunra::app_data_dir(), std::vector<std::string>(argv + 1, argv + argc))) {
    return *handled;
  }
  return dunra::run(dunra::make_platform(dunra::app_data_dir()));
}
