#pragma once
#include "platform/frontmost.h"

namespace dunra {

// The focused application from the window manager's _NET_ACTIVE_WINDOW, or where no manager
// names one, from the window that has the input focus. Opens its own display connection per
// call, so any thread may ask.
class X11Frontmost : public FrontmostSource {
 public:
  std::optional<FrontmostWindow> frontmost() override;
};

}  // namespace dunra
