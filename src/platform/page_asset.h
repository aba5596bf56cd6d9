#pragma once
// What the shell's page server answers a request with.
#include <string>

namespace dunra {

struct Asset {
  std::string bytes;
  std::string mime;
};

}  // namespace dunra
