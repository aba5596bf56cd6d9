#pragma once
// CaptureCalls that only record: "rebind_hotkey <text>", "release_held_keys", "place_overlay".
#include <string>

#include "core/capture_calls.h"
#include "fakes/call_journal.h"

namespace dunra {

class FakeCaptureCalls : public CaptureCalls {
 public:
  explicit FakeCaptureCalls(CallJournal& journal) : journal_(journal) {}

  void rebind_hotkey(std::string_view hotkey) override { journal_.add("rebind_hotkey " + std::string(hotkey)); }
  void release_held_keys() override { journal_.add("release_held_keys"); }
  void place_overlay() override { journal_.add("place_overlay"); }

 private:
  CallJournal& journal_;
};

}  // namespace dunra
