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

/// How far a paste got: the chord typed, or the text left on the clipboard for the user because
/// no chord could be typed into the focused window.
enum class PasteOutcome { Typed, Copied };

/// Puts `text` on the clipboard, waits 45 ms and types the paste chord; when a terminal has the
/// focus, puts it in the marked-text selection too and types Shift+Insert. Blocking: run it on
/// the blocking pool, never on the main thread. Copied, after a log line with the reason, when
/// the chord could not be typed. Fails, typing nothing, when the clipboard could not be written.
Result<PasteOutcome> paste_text(App& app, const std::string& text);

/// Types the command chord with `key` (kKeyV pastes, kKeyC copies). Blocking pool. Fails, with
/// the reason, when the chord could not be typed whole; a press is never posted without its
/// release.
Result<void> cmd_combo(App& app, std::uint16_t key);

/// Types `key` with the one modifier `modifier` (listener key codes) held. Blocking pool. Fails
/// as cmd_combo does.
Result<void> key_chord(App& app, std::uint16_t modifier, std::uint16_t key);

}  // namespace dunra
