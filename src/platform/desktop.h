#pragma once
// The desktop session around the program: one instance per data directory, start at login,
// opening addresses and files, restarting. Safe from any thread unless a method says otherwise.
#include <functional>
#include <string>

#include "support/result.h"

namespace dunra {

enum class InstanceRole {
  First,   // this process runs the program
  Handed,  // another instance runs; it was told of this launch, and this process should end
};

class Desktop {
 public:
  virtual ~Desktop() = default;

  /// The single-instance guard; call it before start-up touches any file. As First, later
  /// launches make `on_second_instance` run on the main thread's event loop. An error when the
  /// lock cannot be made at all (the caller may run on without a guard).
  virtual Result<InstanceRole> claim_single_instance(std::function<void()> on_second_instance) = 0;

  /// Turns the start at login on or off; success when the entry is as asked afterwards.
  virtual Result<void> set_autostart(bool enabled) = 0;
  virtual bool autostart_enabled() = 0;

  /// Opens an address or a file in the desktop's default application, without a shell and
  /// without waiting. False when the opener cannot be started.
  virtual bool open(const std::string& target) = 0;

  /// Replaces this process with a fresh start of the program. Returns only on failure.
  virtual Result<void> restart() = 0;
};

}  // namespace dunra
