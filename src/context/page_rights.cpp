#include "context/page_rights.h"

#include <array>

namespace dunra {

bool page_may_call(std::string_view operation) {
  static constexpr std::array<std::string_view, 5> kGranted{"invoke", "version", "check", "downloadAndInstall",
                                                            "relaunch"};
  for (auto granted : kGranted) {
    if (operation == granted) return true;
  }
  return false;
}

}  // namespace dunra
