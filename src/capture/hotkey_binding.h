#pragma once
// The hotkey text ("Ctrl+F8") read as the key groups that must all be held, and the
// process-wide binding that the key listener matches against.
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "capture/key_codes.h"

namespace dunra {

/// Alternatives for one part of a hotkey (the left and the right key of a modifier pair).
using KeyGroup = std::vector<KeyCode>;
/// One group per part that could be read, in the order of the parts.
using HotkeyBinding = std::vector<KeyGroup>;

/// One part of a hotkey text; none when it names no key.
std::optional<KeyGroup> parse_key_name(std::string_view part);
/// The whole hotkey text; parts that name no key are dropped.
HotkeyBinding parse_hotkey(std::string_view text);
/// Whether every group has a member in `held`; an empty binding is never held.
bool binding_held(const HotkeyBinding& binding, const std::set<KeyCode>& held);

struct LockedBinding {
  std::mutex mutex;
  HotkeyBinding binding;
};
/// Replaced whole, never edited in place. Lock order: PRESSED_KEYS first.
inline LockedBinding HOTKEY_BINDING;

/// Parses `hotkey`, makes it the binding the key listener matches and keeps its key from the
/// focused window in place of the one kept before.
void rebind_hotkey(std::string_view hotkey);

}  // namespace dunra
