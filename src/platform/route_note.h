#pragma once
// What the desktop leaves a service without, told as a code with its parameters, which the pages
// turn into text in the interface's language, and in Czech for the log.
#include <map>
#include <string>

namespace dunra {

struct RouteNote {
  std::string code;                          // "compositor_no_keys", "chord_none", ...
  std::map<std::string, std::string> params;  // values the text shows as they are
  std::string log_text;                       // Czech; empty where the start-up log says it already
  bool operator==(const RouteNote&) const = default;
};

}  // namespace dunra
