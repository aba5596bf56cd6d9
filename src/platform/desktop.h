#pragma once
// The desktop session around the program: opening addresses and files in their default
// application, starting at login, the one-instance rule and restarting. Safe from any thread.
#include <filesystem>
#include <functional>
#include <string>

#include "support/result.h"

namespace dunra {

class ToggleShortcut;

enum class InstanceRole {
  First,   // this process runs the program
  Handed,  // another instance runs; it was told of this launch, and this process should end
};

class Desktop {
 public:
  virtual ~Desktop() = default;
  /// Starts the desktop's opener for `target`, a web address or a file path (one argument, no
  /// shell), without waiting for it or learning its outcome; the opener is reaped.
  virtual void open_url(const std::string& target) = 0;
  /// Turns starting at login on or off.
  virtual Result<void> set_autostart(bool on) = 0;

  /// The single-instance guard, per data directory; call it before start-up touches any file. As
  /// First, each later launch makes `on_second_instance` run on the main thread's event loop. An
  /// error when no guard can be made (the caller runs on without one).
  virtual Result<InstanceRole> claim_single_instance(std::function<void()> on_second_instance) {
    (void)on_second_instance;
    return InstanceRole::First;
  }
  /// The running program's executable file, as it was named when the program started.
  virtual Result<std::filesystem::path> program_file() { return fail("the program's file is not known here"); }
  /// Releases the single-instance guard and starts `program` on its own, without waiting; the
  /// caller then ends this process. On failure the guard is claimed again where it can be.
  virtual Result<void> relaunch(const std::filesystem::path& program) {
    (void)program;
    return fail("relaunching is not supported here");
  }
  /// The desktop's shortcut that runs the program's toggle, where the desktop gives programs no
  /// held key; null elsewhere.
  virtual ToggleShortcut* toggle_shortcut() { return nullptr; }
};

}  // namespace dunra
