#pragma once
// Saving the settings reaches the key listener and the overlay through this.
#include "core/capture_calls.h"

namespace dunra {

struct App;

class CaptureCallsImpl final : public CaptureCalls {
 public:
  explicit CaptureCallsImpl(App& app) : app_(app) {}
  void rebind_hotkey(std::string_view hotkey) override;
  void release_held_keys() override;
  void place_overlay() override;

 private:
  App& app_;
};

}  // namespace dunra
