#include "pipeline/asr_error.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdio>

#include "capture/recording_serial.h"
#include "core/app.h"
#include "core/log.h"
#include "pipeline/dictation_events.h"
#include "platform/shell.h"
#include "support/clock.h"
#include "support/unicode.h"

namespace dunra {

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kPrefix = "ASRCODE:";

}  // namespace

std::string_view asr_code_text(AsrErrorCode code) {
  switch (code) {
    case AsrErrorCode::Mic: return "mic";
    case AsrErrorCode::Login: return "login";
    case AsrErrorCode::Net: return "net";
    case AsrErrorCode::Server: return "server";
    case AsrErrorCode::Auth: return "auth";
    case AsrErrorCode::Billing: return "billing";
    case AsrErrorCode::Saved: return "saved";
    case AsrErrorCode::Copied: return "copied";
  }
  return "net";
}

std::string with_asr_code(AsrErrorCode code, std::string_view message) {
  return fmt::format("{}{}: {}", kPrefix, asr_code_text(code), message);
}

AsrErrorCode classify_asr_error(std::string_view error) {
  if (!error.starts_with(kPrefix)) return AsrErrorCode::Net;
  std::string_view rest = error.substr(kPrefix.size());
  std::string_view code = unicode::trim_white_space(rest.substr(0, rest.find(':')));
  // Only the classes carried as a prefix; "mic" and "login" are shown by their producers.
  for (AsrErrorCode c : {AsrErrorCode::Auth, AsrErrorCode::Saved, AsrErrorCode::Server, AsrErrorCode::Billing}) {
    if (code == asr_code_text(c)) return c;
  }
  return AsrErrorCode::Net;
}

AsrErrorCode report_asr_error(std::string_view error) {
  AsrErrorCode code = classify_asr_error(error);
  std::fputs(fmt::format("Dunra ASR error [{}]: {}\n", asr_code_text(code), error).c_str(), stderr);
  append_log(fmt::format("ASR error [{}]: {}", asr_code_text(code), error));
  return code;
}

void show_dictation_error(App& app, AsrErrorCode code) {
  const std::uint64_t serial = RECORDING_SERIAL.load();
  emit_state(app, "error");
  app.shell->emit("dunra://error", asr_code_text(code));
  app.clock->sleep_for(code == AsrErrorCode::Saved || code == AsrErrorCode::Copied ? 4500ms : 2800ms);
  if (RECORDING_SERIAL.load() == serial) hide_overlay(app);
}

}  // namespace dunra
