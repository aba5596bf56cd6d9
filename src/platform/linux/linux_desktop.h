#pragma once
// The Linux desktop services: the single-instance guard (flock on a lock file, and a UNIX socket
// that hands a later launch over), XDG autostart, xdg-open, relaunch.
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/desktop.h"
#include "platform/linux/hotkey_command.h"
#include "platform/toggle_shortcut.h"

namespace dunra {

class LinuxDesktop final : public Desktop {
 public:
  /// `data_dir` names the single instance: one per data folder.
  explicit LinuxDesktop(std::filesystem::path data_dir) : data_dir_(std::move(data_dir)) {}
  ~LinuxDesktop() override;

  Result<InstanceRole> claim_single_instance(std::function<void()> on_second_instance) override;
  Result<void> set_autostart(bool on) override;
  void open_url(const std::string& target) override;
  Result<std::filesystem::path> program_file() override;
  Result<void> relaunch(const std::filesystem::path& program) override;

  /// "$XDG_CONFIG_HOME/autostart/dunra.desktop" (HOME/.config when unset).
  static std::filesystem::path autostart_file();
  /// The private folder of the guard's files: XDG_RUNTIME_DIR, else /tmp/dunra-<uid> (this
  /// user's, 0700, no link), else, when someone else made that one, "guard" in the data folder.
  Result<std::filesystem::path> guard_dir() const;
  /// The text of the autostart entry that starts `program`.
  static std::string autostart_entry(const std::filesystem::path& program);

  /// Runs the callback for one accepted knock (the socket's main-loop watch).
  void second_instance() const {
    if (on_second_instance_) on_second_instance_();
  }
  /// Where the hotkey commands of `dunra --hotkey` go (the main thread runs it). Unset where the
  /// program hears the hotkey itself (X11): the commands are refused then.
  void on_hotkey_command(std::function<void(HotkeyAction)> handler) { on_hotkey_ = std::move(handler); }
  /// False when no handler takes hotkey commands.
  bool hotkey_command(HotkeyAction action) const {
    if (!on_hotkey_) return false;
    on_hotkey_(action);
    return true;
  }
  /// Hands `action` to the instance running for this data folder; fails, saying so, when none
  /// runs or when it hears the hotkey itself and needs no command.
  Result<void> send_hotkey_command(HotkeyAction action) const;
  /// The desktop's toggle shortcut, on a desktop that needs one.
  void offer_toggle_shortcut(std::unique_ptr<ToggleShortcut> shortcut) { toggle_shortcut_ = std::move(shortcut); }
  ToggleShortcut* toggle_shortcut() override { return toggle_shortcut_.get(); }

 private:
  void release_single_instance();

  std::filesystem::path data_dir_;
  std::function<void()> on_second_instance_;
  std::function<void(HotkeyAction)> on_hotkey_;
  std::unique_ptr<ToggleShortcut> toggle_shortcut_;
  std::filesystem::path socket_path_;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  unsigned watch_id_ = 0;
};

}  // namespace dunra
