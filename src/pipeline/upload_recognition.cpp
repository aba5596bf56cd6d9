#include "pipeline/dictation_steps.h"
#include "pipeline/upload_recognition.h"

#include <fmt/format.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "core/app.h"
#include "core/device_headers.h"
#include "core/http_client.h"
#include "core/log.h"
#include "core/show_window.h"
#include "core/stores.h"
#include "core/text_helpers.h"
#include "pipeline/asr_error.h"
#include "pipeline/dictation_events.h"
#include "pipeline/dictionary_terms.h"
#include "pipeline/outside_services.h"
#include "pipeline/samples.h"
#include "platform/shell.h"
#include "support/clock.h"
#include "support/json_string_at.h"
#include "support/private_file.h"
#include "support/unicode.h"

namespace dunra {
namespace {

std::unexpected<AttemptError> transport_error(const http::Error& e) { return std::unexpected(AttemptError{e.kind, e.text}); }
std::unexpected<AttemptError> plain_error(std::string text) { return std::unexpected(AttemptError{std::nullopt, std::move(text)}); }

// Sends one upload and reads the body as JSON whatever the status.
std::expected<std::pair<int, nlohmann::json>, AttemptError> upload(const http::Request& request) {
  auto client = build_dictation_client(kTranscribeTimeout);
  if (!client) return transport_error(client.error());
  auto response = client->send(request);
  if (!response) return transport_error(response.error());
  auto body = http::read_json(*response);
  if (!body) return transport_error(body.error());
  return std::pair{response->status, std::move(*body)};
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

std::expected<std::string, AttemptError> transcribe_groq(const std::string& wav, const std::string& key,
                                                         const std::string& language, const std::string& prompt) {
  http::Form form;
  form.file("file", "audio.wav", "audio/wav", wav);
  form.text("model", groq_transcription_model()).text("response_format", "json").text("temperature", "0");
  if (!language.empty() && language != "auto") form.text("language", language);
  if (!unicode::is_blank(prompt)) form.text("prompt", prompt);
  http::Request request;
  request.method = "POST";
  request.url = groq_base() + "/openai/v1/audio/transcriptions";
  request.header("authorization", "Bearer " + key);
  request.form(std::move(form));
  auto reply = upload(request);
  if (!reply) return std::unexpected(reply.error());
  auto& [status, body] = *reply;
  if (status < 200 || status > 299) {
    return plain_error(fmt::format("Groq HTTP {}: {}", http::status_text(status), string_at(body, "/error/message").value_or("")));
  }
  return std::string(unicode::trim_white_space(string_at(body, "/text").value_or("")));
}

std::expected<nlohmann::json, AttemptError> transcribe_service(const std::string& wav, const std::string& base,
                                                               const std::string& language, const std::string& token,
                                                               const std::string& prompt, std::uint32_t seconds) {
  std::string path = "/api/dunra/transcribe?language=" + percent_encode(language);
  if (!unicode::is_blank(prompt)) path += "&prompt=" + percent_encode(prompt);
  if (seconds != 0) path += "&seconds=" + std::to_string(seconds);
  auto address = service_address(base, path);
  if (!address) return plain_error(address.error());
  http::Request request;
  request.method = "POST";
  request.url = *address;
  request.borrowed_bytes(wav, "application/octet-stream");  // the recording is sent as it is
  request = add_device_headers(std::move(request));
  if (!unicode::is_blank(token)) request.header("authorization", "Bearer " + token);
  auto reply = upload(request);
  if (!reply) return std::unexpected(reply.error());
  auto& [status, body] = *reply;
  if (status < 200 || status > 299) {
    return plain_error(fmt::format("backend HTTP {}: {}", http::status_text(status), string_at(body, "/message").value_or("")));
  }
  return std::move(body);
}

bool is_retryable_error(const AttemptError& error) {
  if (error.transport) return true;  // time-out, connection, request, body or decode
  if (contains(error.text, "HTTP 5") || contains(error.text, "HTTP 429") || contains(error.text, "429")) return true;
  std::string lower = error.text;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return contains(lower, "rate");
}

std::uint32_t length_in_seconds(std::uint64_t samples, std::uint32_t rate) {
  double seconds = std::round(static_cast<double>(samples) / std::max<std::uint32_t>(rate, 1));
  return static_cast<std::uint32_t>(std::clamp(seconds, 0.0, static_cast<double>(std::numeric_limits<std::uint32_t>::max())));
}

std::string save_failed_recording(const std::string& wav, std::int64_t unix_seconds, const std::string& error) {
  std::filesystem::path dir = failed_dir();
  // The error keeps its code; only the log says why the recording is lost.
  auto not_saved = [&](const std::string& why) {
    append_log("failed recording not saved: " + why);
    return error;
  };
  if (auto made = create_private_dir(dir); !made) return not_saved(made.error());
  // A second failure within the same second gets "_N" so that no recording is overwritten;
  // the names still sort oldest first.
  std::string stem = std::to_string(std::max<std::int64_t>(unix_seconds, 0));
  std::filesystem::path target = dir / (stem + ".wav");
  // A name that cannot be looked at is taken as free: the write then fails on its own.
  std::error_code unreadable;
  for (int n = 1; std::filesystem::exists(target, unreadable); ++n) target = dir / fmt::format("{}_{}.wav", stem, n);
  std::filesystem::path temp = target;
  temp += ".tmp";
  if (auto written = write_private_file(target, temp, wav); !written) return not_saved(written.error());
  auto saved = list_failed_recordings();
  for (std::size_t i = 0; i + MAX_FAILED_RECORDINGS < saved.size(); ++i) {
    std::error_code ignored;
    std::filesystem::remove(saved[i], ignored);
  }
  return "ASRCODE:saved: " + error;
}

void UploadRecognition::warm_up(const Config& settings) {
  if (!unicode::is_blank(settings.groq_key)) return warm_dictation_connection(groq_base());
  if (auto address = service_address(settings.backend_url, "/")) warm_dictation_connection(*address);
}

Result<std::string> UploadRecognition::transcribe(App& app, Recording& recording, const Config& settings,
                                                  const std::vector<DictEntry>& dictionary) {
  auto started = app.clock->now();
  if (recording.size() == 0) {
    show_dictation_error(app, AsrErrorCode::Mic);
    return std::string();
  }
  if (is_too_short(recording.size(), recording.rate())) return std::string();
  if (recording.speech_rms() < MIN_SPEECH_RMS) {
    show_dictation_error(app, AsrErrorCode::Mic);
    return std::string();
  }
  emit_state(app, "cleanup");
  std::uint32_t seconds = length_in_seconds(recording.size(), recording.rate());
  const std::string& wav = recording.wav();
  std::string prompt = upload_prompt(dictionary);
  dictation_step("encode");

  for (std::size_t failures = 0;;) {
    std::expected<nlohmann::json, AttemptError> reply;
    if (!unicode::is_blank(settings.groq_key)) {
      auto text = transcribe_groq(wav, settings.groq_key, settings.language, prompt);
      if (text) reply = nlohmann::json{{"text", *text}};
      else reply = std::unexpected(text.error());
    } else {
      reply = transcribe_service(wav, settings.backend_url, settings.language, settings.auth_token, prompt, seconds);
    }
    dictation_step("asr");
    if (!reply) {
      ++failures;
      append_log(fmt::format("transcribe attempt {} failed: {}", failures, reply.error().text));
      if (failures <= RETRY_DELAYS_MS.size() && is_retryable_error(reply.error())) {
        emit_state(app, "reconnect");
        app.clock->sleep_for(RETRY_DELAYS_MS[failures - 1]);
        emit_state(app, "cleanup");
        dictation_step("retry_wait");
        continue;
      }
      return fail(save_failed_recording(wav, app.clock->unix_seconds(), reply.error().text));
    }
    if (reply->is_object() && reply->value("login_required", nlohmann::json()) == true) {
      show_window(app, "menu");  // first, as the recorder does
      app.shell->emit("dunra://login-required", nullptr);
      show_dictation_error(app, AsrErrorCode::Login);
      return std::string();
    }
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(app.clock->now() - started);
    append_log(fmt::format("[timing] asr engine=groq ms={}", elapsed.count()));
    return std::string(unicode::trim_white_space(string_at(*reply, "/text").value_or("")));
  }
}

}  // namespace dunra
