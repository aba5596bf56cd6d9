#pragma once
// Keeping the hotkey's own key strokes from the focused window: the bound key with its
// modifiers is kept by the listening source, so that its press, auto-repeats and release do not
// type into the program in front. The listener still hears every key. A hotkey of modifiers
// alone is only listened to: keeping a modifier would take it from every other chord.
#include <cstdint>
#include <optional>

#include "capture/hotkey_binding.h"
#include "platform/keyboard.h"

namespace dunra {

/// The key to keep for `binding`: its one key that is no modifier, with the bound modifiers.
/// None for an empty binding, one of modifiers alone (Caps Lock and Fn count as such), one of
/// several other keys, one with a key the listener does not hear, and the chords the program
/// types itself (Ctrl+V, Ctrl+C, Shift+Insert).
std::optional<KeptKey> kept_key_for(const HotkeyBinding& binding);

/// The listener key codes of `binding`'s keys, for a source that binds the hotkey in the desktop;
/// empty when one of its parts has no key the listener hears.
HotkeyKeys hotkey_keys_for(const HotkeyBinding& binding);

/// The source that listens now (null when none does); it keeps the key from now on.
void set_keeping_source(KeyboardSource* source);
/// Keeps the key of HOTKEY_BINDING through the listening source, in place of the one kept
/// before. A key another program keeps is logged once, naming it; it is then only listened to.
void keep_hotkey_from_focus();
/// A press of the key with listener code `code`: while it is the bound key that another program
/// kept, tries to keep it again, since that program may have let it go. Listener thread.
void retry_refused_key(std::uint16_t code);

}  // namespace dunra
