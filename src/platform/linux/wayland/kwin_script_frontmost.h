#pragma once
// The front application on KDE Plasma, which offers no toplevel list to other programs: a small
// KWin script, written into the program's runtime folder and loaded through KWin's scripting
// service, follows the active window and calls the program back over the session bus with its
// class and desktop file name. The script is unloaded and its file removed at quit.
#include <gio/gio.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/frontmost.h"
#include "support/exit_cleanup.h"

namespace dunra {

/// The script's text: it reports each active window to `bus_name` (the program's own name on
/// the session bus).
std::string kwin_frontmost_script(std::string_view bus_name);

class KwinScriptFrontmost : public FrontmostSource {
 public:
  /// Writes the script into `folder` and has KWin run it; null when KWin does not take it. Its
  /// reports arrive on the main loop.
  static std::unique_ptr<KwinScriptFrontmost> load(const std::filesystem::path& folder);
  ~KwinScriptFrontmost() override;

  std::optional<FrontmostWindow> frontmost() override;

 private:
  KwinScriptFrontmost();
  static void on_call(GDBusConnection*, const char* sender, const char*, const char*, const char* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, void* self);
  void unload();

  GDBusConnection* bus_ = nullptr;
  unsigned object_ = 0;
  std::string kwin_;  // KWin's own name on the bus: the only caller heard
  std::filesystem::path file_;
  std::mutex mutex_;
  std::optional<FrontmostWindow> window_;
  ExitCleanup unload_at_exit_;
};

}  // namespace dunra
