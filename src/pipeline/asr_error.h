#pragma once
// Dictation errors: the codes of "dunra://error", the "ASRCODE:<code>:" class prefix that error
// texts carry through the pipeline, and the notice on the overlay.
#include <string>
#include <string_view>

namespace dunra {

struct App;

// Copied is no recognition error: the text was left on the clipboard because no chord could be
// typed, and the overlay asks the user to paste it.
enum class AsrErrorCode { Mic, Login, Net, Server, Auth, Billing, Saved, Copied };

/// The code's text as the overlay receives it ("mic", "login", ...).
std::string_view asr_code_text(AsrErrorCode code);
/// "ASRCODE:<code>: " followed by `message`: an error text that carries its class.
std::string with_asr_code(AsrErrorCode code, std::string_view message);

/// The class an error text carries; "net" for a text without the prefix or with an unknown code.
AsrErrorCode classify_asr_error(std::string_view error);
/// Classifies `error` and reports it with one line on standard error and one log line.
AsrErrorCode report_asr_error(std::string_view error);

/// Shows "error" and the code on the overlay, waits 2.8 s (4.5 s for "saved" and "copied") through
/// app.clock, then hides the overlay unless a newer recording started meanwhile. Blocks the
/// calling task for the wait.
void show_dictation_error(App& app, AsrErrorCode code);

}  // namespace dunra
