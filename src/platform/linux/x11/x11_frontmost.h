#pragma once
#include "platform/frontmost.h"

namespace dunra {

// The focused application from the window manager's _NET_ACTIVE_WINDOW, or where no manager
// names one, from the window that has the input focus. Opens its own display connection per
// call, so any thread may ask.
class X11Frontmost : public FrontmostSource {
 public:
  std::optional<FrontmostWindow> frontmost() override;
  /// By the X client that made each window (X-Resource extension): the owner of PRIMARY and
  /// the active window.
  bool front_owns_marked_text() override;
};

}  // namespace dunra
