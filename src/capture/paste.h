#pragma once
// Handing text to the focused application: the clipboard, then the command chord; into a
// terminal the clipboard and the marked-text selection, then the selection paste chord.
#include <cstdint>
#include <string>

#include "support/result.h"

namespace dunra {

struct App;

// Key codes of the chord keys, in the numbering of the key-code table.
inline constexpr std::uint16_t kKeyV = 9;
inline constexpr std::uint16_t kKeyC = 8;
inline constexpr std::uint16_t kKeyShift = 56;
inline constexpr std::uint16_t kKeyInsert = 114;  // Insert on PC keyboards (Help on Apple's)

/// Puts `text` on the clipboard, waits 45 ms and types the paste chord; when a terminal has the
/// focus, puts it in the marked-text selection too and types Shift+Insert; the selection gets
/// back what the user had marked once the terminal has read the text. Blocking: run it on
/// the blocking pool, never on the main thread. Fails, typing nothing, when the clipboard could
/// not be written.
Result<void> paste_text(App& app, const std::string& text);

/// Types the command chord with `key` (kKeyV pastes, kKeyC copies). Blocking pool.
void cmd_combo(App& app, std::uint16_t key);

/// Types `key` with the one modifier `modifier` (listener key codes) held. Blocking pool.
void key_chord(App& app, std::uint16_t modifier, std::uint16_t key);

}  // namespace dunra
