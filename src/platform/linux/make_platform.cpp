#include <gtk/gtk.h>

#include "platform/linux/gtk_shell.h"
#include "platform/linux/linux_desktop.h"
#include "platform/platform.h"

namespace dunra {
namespace {

class LinuxPlatform final : public Platform {
 public:
  Desktop& desktop() override { return desktop_; }

  Result<std::unique_ptr<Shell>> build_shell(ShellConfig config) override {
    if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display");
    return std::unique_ptr<Shell>(new GtkShell(std::move(config)));
  }

 private:
  LinuxDesktop desktop_;
};

}  // namespace

std::unique_ptr<Platform> make_platform() { return std::make_unique<LinuxPlatform>(); }

}  // namespace dunra
