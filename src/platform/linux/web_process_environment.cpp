#include "platform/linux/web_process_environment.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace dunra {
namespace {

std::vector<std::string>& set_by_us() {
  static std::vector<std::string> names;
  return names;
}

}  // namespace

void set_for_web_processes(const char* name, const char* value) {
  if (std::getenv(name)) return;
  setenv(name, value, 1);
  set_by_us().emplace_back(name);
}

std::vector<std::string> environment_for_user_programs() {
  std::vector<std::string> out;
  for (char** entry = environ; *entry; ++entry) {
    std::string_view text(*entry);
    std::string_view name = text.substr(0, text.find('='));
    if (std::ranges::find(set_by_us(), name) == set_by_us().end()) out.emplace_back(text);
  }
  return out;
}

}  // namespace dunra
