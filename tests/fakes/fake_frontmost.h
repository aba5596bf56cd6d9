#pragma once
// An in-process FrontmostSource: the window it reports, none when unset, and whether it owns
// the marked text.
#include <optional>

#include "platform/frontmost.h"

namespace dunra {

class FakeFrontmost : public FrontmostSource {
 public:
  std::optional<FrontmostWindow> window;
  bool owns_marked_text = false;
  std::optional<FrontmostWindow> frontmost() override { return window; }
  bool front_owns_marked_text() override { return owns_marked_text; }
};

/// A window of xterm as X11 reports it.
inline FrontmostWindow xterm_window() { return {"XTerm", "XTerm", "xterm", "XTerm"}; }

}  // namespace dunra
