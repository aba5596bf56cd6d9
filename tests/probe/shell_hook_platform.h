#pragma once
// The Linux platform as the program has it, with one hook on the shell it builds: the test
// builds of the program (the page probe, the blank pages) make their one change there.
#include <memory>
#include <utility>
#include <vector>

#include "core/data_dir.h"
#include "platform/linux/gtk_shell.h"
#include "platform/platform.h"

namespace dunra {

class ShellHookPlatform : public Platform {
 public:
  ShellHookPlatform() : real_(make_platform(app_data_dir())) {}

  Desktop& desktop() override { return real_->desktop(); }
  CredentialStore& credentials() override { return real_->credentials(); }
  AudioHost& audio() override { return real_->audio(); }
  KeyboardSource& keyboard() override { return real_->keyboard(); }
  KeyInjector& injector() override { return real_->injector(); }
  FrontmostSource& frontmost() override { return real_->frontmost(); }
  Clipboard& clipboard() override { return real_->clipboard(); }

  Result<std::unique_ptr<Shell>> build_shell(ShellConfig config) final {
    std::vector<WindowSpec> windows = config.windows;
    auto shell = real_->build_shell(std::move(config));
    if (shell) shell_built(*static_cast<GtkShell*>(shell->get()), windows);
    return shell;
  }

 protected:
  /// Runs once the shell is made, before its loop; `windows` are the ones it was asked for.
  virtual void shell_built(GtkShell& shell, const std::vector<WindowSpec>& windows) = 0;

 private:
  std::unique_ptr<Platform> real_;
};

}  // namespace dunra
