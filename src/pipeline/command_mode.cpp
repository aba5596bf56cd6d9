#include "pipeline/command_mode.h"

#include <array>
#include <chrono>

#include "capture/clipboard_text.h"
#include "capture/paste.h"
#include "capture/recording_serial.h"
#include "capture/terminal_windows.h"
#include "core/app.h"
#include "pipeline/asr_error.h"
#include "pipeline/blocking.h"
#include "pipeline/command_service.h"
#include "pipeline/dictation_events.h"
#include "pipeline/paste_step.h"
#include "pipeline/text_chars.h"
#include "support/clock.h"
#include "support/unicode.h"

namespace dunra {

namespace {

using namespace std::chrono_literals;
using namespace std::string_view_literals;

constexpr std::array kKeywords = {"příkaz"sv, "prikaz"sv,    "príkaz"sv, "command"sv,
                                  "befehl"sv, "polecenie"sv, "dunro"sv,  "dunra"sv};

/// `text` after its first `count` characters, without the non-alphanumerics that lead it and
/// the white space that ends it.
std::string instruction_after(std::string_view text, std::size_t count) {
  auto chars = split_chars(text);
  std::size_t k = count;
  while (k < chars.size() && !unicode::is_alphanumeric(chars[k].code)) ++k;
  if (k >= chars.size()) return {};
  std::string_view rest(chars[k].bytes.data(), static_cast<std::size_t>(text.data() + text.size() - chars[k].bytes.data()));
  return std::string(unicode::trim_white_space(rest));
}

struct ClipboardRead {
  std::optional<std::string> text;
  std::optional<std::uint64_t> change_count;
};

ClipboardRead read_clipboard(App& app) { return {read_clipboard_text(app), clipboard_change_count(app)}; }

/// Without a change count (the main loop did not answer) only a different text counts.
bool clipboard_changed(const ClipboardRead& before, const ClipboardRead& after) {
  if (before.change_count && after.change_count) return *before.change_count != *after.change_count;
  return before.text != after.text;
}

}  // namespace

std::optional<std::string> parse_command_instruction(std::string_view text) {
  const std::string_view t = unicode::trim_white_space(text);
  const std::string l = unicode::to_lower(t);
  for (std::string_view keyword : kKeywords) {
    if (!starts_with_word(l, keyword)) continue;
    std::string instruction = instruction_after(t, split_chars(keyword).size());
    if (!instruction.empty()) return instruction;
  }
  return std::nullopt;
}

std::optional<std::string> copy_selection(App& app) {
  // A terminal reads Control+C as an interrupt; its selection is already in PRIMARY.
  if (terminal_has_focus(app)) {
    auto marked = read_marked_text(app);
    if (!marked || unicode::trim_white_space(*marked).empty()) return std::nullopt;
    return marked;
  }
  const ClipboardRead before = read_clipboard(app);
  app.clock->sleep_for(60ms);
  if (!cmd_combo(app, kKeyC)) return std::nullopt;
  app.clock->sleep_for(150ms);  // time for the application to put its selection on the clipboard
  ClipboardRead after = read_clipboard(app);
  if (!clipboard_changed(before, after) || !after.text || unicode::trim_white_space(*after.text).empty()) return std::nullopt;
  return std::move(after.text);
}

void run_command_mode(App& app, const Config& settings, const std::string& instruction, CommandService& service) {
  // The recording flag is still set, so this recording's serial is the current one.
  const std::uint64_t serial = RECORDING_SERIAL.load();
  auto selection = run_blocking<std::optional<std::string>>(*app.runtime, [&] { return copy_selection(app); });
  if (!selection || !*selection) {
    emit_state(app, "done");
    hide_overlay(app);
    clear_recording(app);
    return;
  }
  emit_state(app, "cleanup");
  auto rewritten = service.rewrite(settings, **selection, instruction);
  if (!rewritten) {
    // Command mode logs nothing of its own: the overlay's notice is all there is.
    clear_recording(app);
    show_dictation_error(app, AsrErrorCode::Net);
    return;
  }
  // The recording flag is still set, so no newer recording can own the overlay.
  hide_overlay(app);
  const std::string result(unicode::trim_white_space(*rewritten));
  if (result.empty()) {
    clear_recording(app);
    return;
  }
  const auto pasted = paste_result(app, result);
  if (pasted != PasteOutcome::Typed) {
    clear_recording(app);
    if (pasted) show_copied_notice(app, serial);
    else show_paste_error(app, serial);
    return;
  }
  emit_state(app, "done");
  clear_recording(app);
}

}  // namespace dunra
