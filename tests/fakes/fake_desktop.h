#pragma once
// A Desktop that records: "open <target>", "autostart on|off", "relaunch <program>". The
// autostart switch and the relaunch fail while their error is set (they are still recorded).
// Its toggle shortcut is the one a test sets.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fakes/call_journal.h"
#include "platform/desktop.h"

namespace dunra {

class FakeDesktop : public Desktop {
 public:
  explicit FakeDesktop(CallJournal& journal) : journal_(journal) {}

  void open_url(const std::string& target) override {
    {
      std::lock_guard lock(mutex_);
      opened_.push_back(target);
    }
    journal_.add("open " + target);
  }
  Result<void> set_autostart(bool on) override {
    journal_.add(on ? "autostart on" : "autostart off");
    if (autostart_error) return fail(*autostart_error);
    return {};
  }

  Result<void> relaunch(const std::filesystem::path& program) override {
    journal_.add("relaunch " + program.string());
    if (relaunch_error) return fail(*relaunch_error);
    return {};
  }

  ToggleShortcut* toggle_shortcut() override { return shortcut; }

  std::vector<std::string> opened() {
    std::lock_guard lock(mutex_);
    return opened_;
  }

  std::optional<std::string> autostart_error;
  std::optional<std::string> relaunch_error;
  ToggleShortcut* shortcut = nullptr;  // the desktop's toggle shortcut; none when null

 private:
  CallJournal& journal_;
  std::mutex mutex_;
  std::vector<std::string> opened_;
};

}  // namespace dunra
