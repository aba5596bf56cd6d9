#pragma once
// Handing text to the focused application: the clipboard, then the command chord.
#include <cstdint>
#include <string>

#include "support/result.h"

namespace dunra {

struct App;

// Key codes of the chord keys, in the numbering of the key-code table.
inline constexpr std::uint16_t kKeyV = 9;
inline constexpr std::uint16_t kKeyC = 8;

/// Puts `text` on the clipboard, waits 45 ms and types the paste chord. Blocking: run it on the
/// blocking pool, never on the main thread. Fails, typing nothing, when the clipboard could not
/// be written.
Result<void> paste_text(App& app, const std::string& text);

/// Types the command chord with `key` (kKeyV pastes, kKeyC copies). Blocking pool.
void cmd_combo(App& app, std::uint16_t key);

}  // namespace dunra
