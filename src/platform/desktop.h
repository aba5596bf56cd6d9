#pragma once
// The desktop session around the program: opening addresses and files in their default
// application, starting at login, and the one-instance rule. Safe from any thread.
#include <string>

#include "support/result.h"

namespace dunra {

class Desktop {
 public:
  virtual ~Desktop() = default;
  /// Starts the desktop's opener for `target` (one argument, no shell) without waiting.
  virtual void open(const std::string& target) = 0;
  /// Turns starting at login on or off.
  virtual Result<void> set_autostart(bool on) = 0;
};

}  // namespace dunra
