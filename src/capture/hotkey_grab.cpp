#include "capture/hotkey_grab.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>

#include "capture/key_codes.h"
#include "capture/paste.h"
#include "core/log.h"

namespace dunra {

namespace {

struct BoundModifier {
  KeyCode left, right;
  unsigned bit;
  const char* name;
};
// In the order hotkey capture names them.
constexpr BoundModifier kBoundModifiers[] = {
    {162, 163, kModControl, "Ctrl"}, {164, 165, kModAlt, "Alt"}, {160, 161, kModShift, "Shift"}, {91, 92, kModSuper, "Cmd"},
};

std::optional<unsigned> modifier_bit(KeyCode key) {
  for (const BoundModifier& m : kBoundModifiers) {
    if (key == m.left || key == m.right) return m.bit;
  }
  return std::nullopt;
}

// Locked before HOTKEY_BINDING.
std::mutex KEEPING_MUTEX;
KeyboardSource* KEEPING_SOURCE = nullptr;
std::optional<KeptKey> LAST_REFUSED;
// The listener code of the bound key while another program keeps it, or -1.
std::atomic<int> REFUSED_CODE{-1};
HotkeyKeys LAST_UNBOUND;

std::string key_name(const KeptKey& key) {
  std::string name;
  for (const BoundModifier& m : kBoundModifiers) {
    if (key.modifiers & m.bit) name += std::string(m.name) + "+";
  }
  auto code = map_mac_keycode(key.code);
  return name + (code ? key_display_name(*code).value_or("?") : "?");
}

}  // namespace

std::optional<KeptKey> kept_key_for(const HotkeyBinding& binding) {
  KeptKey kept;
  std::optional<KeyCode> key;
  for (const KeyGroup& group : binding) {
    if (group.empty()) return std::nullopt;
    auto bit = modifier_bit(group.front());
    if (bit && std::all_of(group.begin(), group.end(), [&](KeyCode k) { return modifier_bit(k) == bit; })) {
      kept.modifiers |= *bit;
      continue;
    }
    if (group.size() != 1 || key || group.front() == kKeyCapsLock || group.front() == kKeyFn) return std::nullopt;
    key = group.front();
  }
  if (!key) return std::nullopt;
  auto code = listener_code_for(*key);
  if (!code) return std::nullopt;
  kept.code = *code;
  // The program types these chords itself: kept (the key is kept with more modifiers held too),
  // they would never reach the focused window.
  for (KeptKey own : {KeptKey{kKeyV, kModControl}, KeptKey{kKeyC, kModControl}, KeptKey{kKeyInsert, kModShift}}) {
    if (kept.code == own.code && (kept.modifiers & ~own.modifiers) == 0) return std::nullopt;
  }
  return kept;
}

HotkeyKeys hotkey_keys_for(const HotkeyBinding& binding) {
  HotkeyKeys keys;
  for (const KeyGroup& group : binding) {
    std::vector<std::uint16_t> codes;
    for (KeyCode key : group) {
      if (auto code = listener_code_for(key)) codes.push_back(*code);
    }
    if (codes.empty()) return {};  // a key the listener cannot hear cannot be bound either
    keys.push_back(std::move(codes));
  }
  return keys;
}

void set_keeping_source(KeyboardSource* source) {
  std::lock_guard lock(KEEPING_MUTEX);
  KEEPING_SOURCE = source;
  REFUSED_CODE = -1;  // a new source keeps the key anew
}

void keep_hotkey_from_focus() {
  // Held while the binding is read, so that a call with an older binding cannot come last.
  std::lock_guard lock(KEEPING_MUTEX);
  if (!KEEPING_SOURCE) return;
  std::optional<KeptKey> key;
  HotkeyKeys keys;
  {
    std::lock_guard binding(HOTKEY_BINDING.mutex);
    key = kept_key_for(HOTKEY_BINDING.binding);
    keys = hotkey_keys_for(HOTKEY_BINDING.binding);
  }
  if (auto bound = KEEPING_SOURCE->bind_in_desktop(keys); !bound && LAST_UNBOUND != keys) {
    LAST_UNBOUND = keys;
    append_log("hotkey: kompozitor klávesu nepřijal — " + bound.error());
  }
  auto kept = KEEPING_SOURCE->keep_from_focus(key);
  REFUSED_CODE = kept || !key ? -1 : int(key->code);
  if (kept || !key || LAST_REFUSED == key) return;
  LAST_REFUSED = key;
  append_log("hotkey: klávesu " + key_name(*key) +
             " drží jiný program — Dunra ji jen poslouchá, stisky dostane i okno v popředí (" + kept.error() + ")");
}

void retry_refused_key(std::uint16_t code) {
  if (REFUSED_CODE == int(code)) keep_hotkey_from_focus();
}

}  // namespace dunra
