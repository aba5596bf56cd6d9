#pragma once
// What saving the settings asks of the capture side once the new record is stored.
#include <string_view>

namespace dunra {

class CaptureCalls {
 public:
  virtual ~CaptureCalls() = default;
  /// Parses `hotkey` and makes it the binding the key listener matches.
  virtual void rebind_hotkey(std::string_view hotkey) = 0;
  /// Forgets every held key; a combination that was held ends as its release would.
  virtual void release_held_keys() = 0;
  /// Sizes and places the overlay window on the primary monitor.
  virtual void place_overlay() = 0;
};

}  // namespace dunra
