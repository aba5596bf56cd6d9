#pragma once
// Upload recognition of a finished recording: Groq's transcription with the user's own key, or
// the service's, with retries of transient failures and the keeping of a recording that failed.
#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pipeline/engines.h"
#include "support/http.h"

namespace dunra {

inline constexpr std::array<std::chrono::milliseconds, 3> RETRY_DELAYS_MS{
    std::chrono::milliseconds(800), std::chrono::milliseconds(2000), std::chrono::milliseconds(4000)};
inline constexpr std::size_t MAX_FAILED_RECORDINGS = 5;

// An error of one attempt: the transport's kind when the HTTP client failed, and the text.
struct AttemptError {
  std::optional<http::ErrorKind> transport;
  std::string text;
};

/// The trimmed transcript, or the error.
std::expected<std::string, AttemptError> transcribe_groq(const std::string& wav, const std::string& key,
                                                         const std::string& language, const std::string& prompt);
/// The reply as JSON, or the error.
std::expected<nlohmann::json, AttemptError> transcribe_service(const std::string& wav, const std::string& base,
                                                               const std::string& language, const std::string& token,
                                                               const std::string& prompt, std::uint32_t seconds);
/// True when another attempt may succeed.
bool is_retryable_error(const AttemptError& error);

/// n / rate rounded half away from zero, limited to 32 bits.
std::uint32_t length_in_seconds(std::uint64_t samples, std::uint32_t rate);

/// Keeps `wav` in the failed folder (newest MAX_FAILED_RECORDINGS kept) and returns the error
/// text to report: "ASRCODE:saved: <error>", or the error unchanged when it could not be kept.
std::string save_failed_recording(const std::string& wav, std::int64_t unix_seconds, const std::string& error);

class UploadRecognition : public UploadEngine {
 public:
  Result<std::string> transcribe(App& app, Recording& recording, const Config& settings,
                                 const std::vector<DictEntry>& dictionary) override;
  void warm_up(const Config& settings) override;
};

}  // namespace dunra
