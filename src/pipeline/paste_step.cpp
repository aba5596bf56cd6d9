#include "pipeline/paste_step.h"

#include <fmt/format.h>

#include <cstdio>

#include "capture/overlay.h"
#include "capture/paste.h"
#include "capture/recording_serial.h"
#include "core/app.h"
#include "core/log.h"
#include "pipeline/asr_error.h"
#include "pipeline/blocking.h"

namespace dunra {

std::optional<PasteOutcome> paste_result(App& app, const std::string& text) {
  auto pasted = run_blocking<Result<PasteOutcome>>(*app.runtime, [&] { return paste_text(app, text); });
  if (pasted && *pasted) return **pasted;
  std::string why = pasted ? pasted->error() : "the paste job failed";
  std::fputs(fmt::format("Dunra paste error: {}\n", why).c_str(), stderr);
  append_log(fmt::format("paste error: {}", why));
  return std::nullopt;
}

namespace {

void show_on_overlay(App& app, std::uint64_t serial, AsrErrorCode code) {
  if (RECORDING_SERIAL.load() == serial) show_and_place_overlay(app);
  show_dictation_error(app, code);
}

}  // namespace

void show_paste_error(App& app, std::uint64_t serial) { show_on_overlay(app, serial, AsrErrorCode::Net); }

void show_copied_notice(App& app, std::uint64_t serial) { show_on_overlay(app, serial, AsrErrorCode::Copied); }

}  // namespace dunra
