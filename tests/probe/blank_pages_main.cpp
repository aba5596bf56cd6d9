// The program with every window and web view made but no page of its own loaded: each view
// shows about:blank. What this build takes is the floor that the memory benchmark measures the
// real program against. Never installed.
#include <webkit2/webkit2.h>

#include <memory>
#include <vector>

#include "app/run.h"
#include "platform/linux/gtk_shell.h"
#include "shell_hook_platform.h"

namespace dunra {
namespace {

class BlankPagesPlatform final : public ShellHookPlatform {
 protected:
  // The shell's run makes the windows first and its loop then starts their pages' loads; made
  // here, each view's load is replaced before any of it ran.
  void shell_built(GtkShell& shell, const std::vector<WindowSpec>& windows) override {
    shell.create_windows();
    for (const WindowSpec& spec : windows) {
      if (WebKitWebView* view = shell.web_view(spec.label)) webkit_web_view_load_uri(view, "about:blank");
    }
  }
};

}  // namespace
}  // namespace dunra

int main() { return dunra::run(std::make_unique<dunra::BlankPagesPlatform>()); }
