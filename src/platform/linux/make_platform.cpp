#include <gtk/gtk.h>

#include <cstdlib>

#include "platform/linux/allocator_settings.h"
#include "platform/linux/gtk_clipboard.h"
#include "platform/linux/gtk_shell.h"
#include "platform/linux/linux_desktop.h"
#include "platform/linux/no_core_dumps.h"
#include "platform/linux/pulse_audio_host.h"
#include "platform/linux/secret_credential_store.h"
#include "platform/linux/web_process_environment.h"
#include "platform/linux/x11/x11_frontmost.h"
#include "platform/linux/x11/x11_key_injector.h"
#include "platform/linux/x11/x11_keyboard_source.h"
#include "platform/platform.h"

namespace dunra {
namespace {

class LinuxPlatform final : public Platform {
 public:
  explicit LinuxPlatform(std::filesystem::path data_dir) : desktop_(std::move(data_dir)), injector_(keyboard_) {}

  Desktop& desktop() override { return desktop_; }
  CredentialStore& credentials() override { return credentials_; }
  AudioHost& audio() override { return audio_; }
  KeyboardSource& keyboard() override { return keyboard_; }
  KeyInjector& injector() override { return injector_; }
  FrontmostSource& frontmost() override { return frontmost_; }
  Clipboard& clipboard() override { return *clipboard_; }

  Result<std::unique_ptr<Shell>> build_shell(ShellConfig config) override {
    if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display");
    clipboard_ = std::make_unique<GtkTextClipboard>();
    return std::unique_ptr<Shell>(new GtkShell(std::move(config)));
  }

 private:
  LinuxDesktop desktop_;
  SecretCredentialStore credentials_;
  PulseAudioHost audio_;
  X11KeyboardSource keyboard_;
  X11KeyInjector injector_;
  X11Frontmost frontmost_;
  std::unique_ptr<GtkTextClipboard> clipboard_;  // needs GTK
};

}  // namespace

std::unique_ptr<Platform> make_platform(std::filesystem::path data_dir) {
  keep_secrets_out_of_core_dumps();
  set_allocator_limits();  // before any thread runs
  // WebKit's monitor of the system's memory reads /proc/meminfo every few seconds for the life of
  // the program; four small pages of our own gain nothing from it. Set before any thread runs.
  set_for_web_processes("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", "1");
  // The pages' scripts are small event handlers: JavaScriptCore's JIT would keep compiler threads
  // and code memory (7 MiB over the two web processes after start-up, 14 MiB after a hundred
  // dictations) for nothing its interpreter does not do fast enough.
  set_for_web_processes("JSC_useJIT", "false");
  return std::make_unique<LinuxPlatform>(std::move(data_dir));
}

}  // namespace dunra
