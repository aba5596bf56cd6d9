#pragma once
// An in-process KeyInjector that records what would have been typed, in order. Keys are heard
// as their own code; knobs make opening, creating or posting fail. Any thread.
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "platform/key_injector.h"

namespace dunra {

class FakeKeyInjector : public KeyInjector {
 public:
  struct Typed {
    std::uint16_t code;
    bool down;
    bool command_flag;
    bool operator==(const Typed&) const = default;
  };

  Result<std::unique_ptr<KeyEventSource>> open() override {
    if (!openable) return fail("no event source");
    return std::unique_ptr<KeyEventSource>(std::make_unique<Source>(*this));
  }

  std::vector<Typed> typed() {
    std::lock_guard lock(mutex_);
    return typed_;
  }

  bool openable = true;
  std::set<std::pair<std::uint16_t, bool>> cannot_create;  // (code, down)
  bool posts_fail = false;
  std::vector<std::uint16_t> held_modifiers;  // what the user holds while a chord is typed

 private:
  class Source : public KeyEventSource {
   public:
    explicit Source(FakeKeyInjector& owner) : owner_(owner) {}
    std::optional<SyntheticKey> create(std::uint16_t key, bool down, bool command_flag) override {
      if (owner_.cannot_create.contains({key, down})) return std::nullopt;
      flags_[{key, down}] = command_flag;
      return SyntheticKey{key, key, down};
    }
    std::vector<SyntheticKey> held_modifier_releases() override {
      std::vector<SyntheticKey> releases;
      for (std::uint16_t code : owner_.held_modifiers) releases.push_back({code, code, false});
      return releases;
    }
    bool post(const SyntheticKey& key) override {
      std::lock_guard lock(owner_.mutex_);
      owner_.typed_.push_back({key.heard_as, key.down, flags_[{key.heard_as, key.down}]});
      return !owner_.posts_fail;
    }

   private:
    FakeKeyInjector& owner_;
    std::map<std::pair<std::uint16_t, bool>, bool> flags_;
  };

  std::mutex mutex_;
  std::vector<Typed> typed_;
};

}  // namespace dunra
