#pragma once
// What the Wayland routes of the paste chords share: a keyboard of the compositor's that types
// keys by keycode of the program's own keymap (XkbKeys), so that a chord's keys are the same in
// every layout of the user's, and the event source that types a chord on it.
#include <xkbcommon/xkbcommon.h>

#include <optional>

#include "platform/key_injector.h"
#include "platform/linux/wayland/xkb_keys.h"

namespace dunra {

/// The keycode of the chord key with listener key code `key` (55 the command modifier, here
/// Control); none for keys no chord uses.
std::optional<xkb_keycode_t> chord_keycode(const XkbKeys& keys, std::uint16_t key);

class ChordKeyboard {
 public:
  virtual ~ChordKeyboard() = default;
  /// What `send` takes for the chord key with listener key code `key`: its keycode here, a
  /// keyboard that takes keysyms their keysym; none for keys no chord uses.
  virtual std::optional<std::uint32_t> native_key(const XkbKeys& keys, std::uint16_t key) const {
    return chord_keycode(keys, key);
  }
  /// One key down or up; false when it could not be sent. Any thread.
  virtual bool send(std::uint32_t native, bool down) = 0;
  /// Waits until the compositor has taken every key sent.
  virtual void settle() = 0;
};

/// A chord's keys on `keyboard`; the compositor has them all once the source is gone. Nothing is
/// released first: a virtual keyboard's modifiers are its own, and no compositor tells a client
/// which keys the user holds.
class ChordKeySource final : public KeyEventSource {
 public:
  ChordKeySource(ChordKeyboard& keyboard, const XkbKeys& keys) : keyboard_(keyboard), keys_(keys) {}
  ~ChordKeySource() override { keyboard_.settle(); }

  std::optional<SyntheticKey> create(std::uint16_t key, bool down, bool) override;
  bool post(const SyntheticKey& key) override { return keyboard_.send(key.native, key.down); }
  std::vector<SyntheticKey> held_modifier_releases() override { return {}; }

 private:
  ChordKeyboard& keyboard_;
  const XkbKeys& keys_;
};

}  // namespace dunra
