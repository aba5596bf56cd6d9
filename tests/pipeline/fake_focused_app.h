#pragma once
// The focused application behind the fake clipboard and key injector: the copy chord puts its
// selection on the clipboard, and the paste chord records the clipboard's text as pasted (the
// selection paste, Shift+Insert, the marked text).
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "capture/paste.h"
#include "fakes/fake_clipboard.h"
#include "fakes/fake_key_injector.h"

namespace dunra {

class FakeFocusedApp : public KeyInjector {
 public:
  explicit FakeFocusedApp(FakeClipboard& clipboard) : clipboard_(clipboard) {}

  Result<std::unique_ptr<KeyEventSource>> open() override {
    if (!reachable) return fail("no window takes synthetic keys");
    auto source = keys_.open();
    if (!source) return source;
    return std::unique_ptr<KeyEventSource>(std::make_unique<Source>(*this, std::move(*source)));
  }

  /// "copy" and "paste <text>", in order.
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

  std::optional<std::string> selection;  // what the copy chord puts on the clipboard
  std::function<void()> on_paste;        // runs as the paste chord arrives
  bool reachable = true;                 // whether synthetic keys reach the application

 private:
  class Source : public KeyEventSource {
   public:
    Source(FakeFocusedApp& owner, std::unique_ptr<KeyEventSource> inner) : owner_(owner), inner_(std::move(inner)) {}
    std::optional<SyntheticKey> create(std::uint16_t key, bool down, bool command_flag) override {
      return inner_->create(key, down, command_flag);
    }
    std::vector<SyntheticKey> held_modifier_releases() override { return inner_->held_modifier_releases(); }
    bool post(const SyntheticKey& key) override {
      if (key.down && key.heard_as == kKeyC) owner_.copy();
      if (key.down && key.heard_as == kKeyV) owner_.paste(owner_.clipboard_.text);
      if (key.down && key.heard_as == kKeyInsert) owner_.paste(owner_.clipboard_.marked);
      return inner_->post(key);
    }

   private:
    FakeFocusedApp& owner_;
    std::unique_ptr<KeyEventSource> inner_;
  };

  void copy() {
    {
      std::lock_guard lock(mutex_);
      calls_.push_back("copy");
    }
    if (!selection) return;
    // Another program takes the clipboard: our own writes may fail meanwhile.
    clipboard_.text = *selection;
    ++clipboard_.changes;
  }
  void paste(const std::optional<std::string>& text) {
    {
      std::lock_guard lock(mutex_);
      calls_.push_back("paste " + text.value_or(""));
    }
    if (on_paste) on_paste();
  }

  FakeClipboard& clipboard_;
  FakeKeyInjector keys_;
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

}  // namespace dunra
