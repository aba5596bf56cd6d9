#pragma once
// Command mode: a dictation that begins with a keyword ("příkaz", "command", ...) is an
// instruction about the selected text, which the service rewrites and the paste puts back.
#include <optional>
#include <string>
#include <string_view>

#include "core/config.h"

namespace dunra {

struct App;
class CommandService;

/// The instruction after a leading command keyword; nullopt when the text has none.
std::optional<std::string> parse_command_instruction(std::string_view text);

/// Copies the focused application's selection through the clipboard. Nothing when no new text
/// reached the clipboard: an older clipboard text is never taken for the selection. In a
/// terminal no chord is typed: its selection is the marked text, when the terminal owns it. Blocking pool; waits through
/// app.clock.
std::optional<std::string> copy_selection(App& app);

/// Carries out `instruction` on the selection and ends the dictation: "done" after the paste,
/// or the error notice when the service gave no text or the paste failed. Clears the
/// recording flag.
void run_command_mode(App& app, const Config& settings, const std::string& instruction, CommandService& service);

}  // namespace dunra
