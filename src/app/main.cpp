#include <string>
#include <vector>

#include "app/run.h"
#include "core/data_dir.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  if (auto handled = dunra::run_instance_command(dunra::app_data_dir(), std::vector<std::string>(argv + 1, argv + argc))) {
    return *handled;
  }
  return dunra::run(dunra::make_platform(dunra::app_data_dir()));
}
