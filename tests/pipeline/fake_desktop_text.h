#pragma once
// An in-process DesktopText: a clipboard with a change count, a copy chord that puts the
// "selection" on it, and a record of every paste.
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/desktop_text.h"

namespace dunra {

class FakeDesktopText : public DesktopText {
 public:
  Result<void> paste(const std::string& text) override {
    std::lock_guard lock(mutex_);
    calls_.push_back("paste " + text);
    if (on_paste) on_paste();
    if (!paste_works) return fail("clipboard unavailable");
    set_clipboard(text);
    return {};
  }
  void copy_chord() override {
    std::lock_guard lock(mutex_);
    calls_.push_back("copy");
    if (selection) set_clipboard(*selection);
  }
  ClipboardRead read_clipboard() override {
    std::lock_guard lock(mutex_);
    return {clipboard, counts_changes ? std::optional(changes_) : std::nullopt};
  }

  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::vector<std::string> pastes() {
    std::vector<std::string> out;
    for (const auto& c : calls()) {
      if (c.starts_with("paste ")) out.push_back(c.substr(6));
    }
    return out;
  }

  // Behaviour knobs.
  std::optional<std::string> clipboard;  // what is on the clipboard now
  std::optional<std::string> selection;  // what the copy chord puts there; nullopt: nothing selected
  bool counts_changes = true;
  bool paste_works = true;
  std::function<void()> on_paste;  // runs as the paste begins

 private:
  void set_clipboard(const std::string& text) {
    clipboard = text;
    ++changes_;
  }
  std::mutex mutex_;
  std::uint64_t changes_ = 0;
  std::vector<std::string> calls_;
};

}  // namespace dunra
