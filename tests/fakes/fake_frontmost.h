#pragma once
// An in-process FrontmostSource: the window it reports, none when unset.
#include <optional>

#include "platform/frontmost.h"

namespace dunra {

class FakeFrontmost : public FrontmostSource {
 public:
  std::optional<FrontmostWindow> window;
  std::optional<FrontmostWindow> frontmost() override { return window; }
};

/// A window of xterm as X11 reports it.
inline FrontmostWindow xterm_window() { return {"XTerm", "XTerm", "xterm", "XTerm"}; }

}  // namespace dunra
