#pragma once
// The recognition engines and the language-model cleanup, as the dictation task calls them.
// Each runs inside the calling task and may block it; none keeps state between dictations.
#include <cstdint>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/records.h"
#include "pipeline/recording.h"
#include "platform/audio_command.h"
#include "support/channel.h"
#include "support/result.h"

namespace dunra {

struct App;

/// The upload of a finished recording, with its retries and the saving of a recording that
/// finally failed.
class UploadEngine {
 public:
  virtual ~UploadEngine() = default;
  /// The trimmed transcript (empty for a too short or silent recording, after any notice it
  /// showed itself), or an error text; "ASRCODE:saved: ..." when the recording was saved. The
  /// recording (and its file) stays the caller's, who frees it once the text is pasted.
  virtual Result<std::string> transcribe(App& app, Recording& recording, const Config& settings,
                                         const std::vector<DictEntry>& dictionary) = 0;
  /// Opens the connection transcribe will use with these settings, unless one is kept alive;
  /// sends nothing and changes nothing when it fails. Blocking.
  virtual void warm_up(const Config&) {}
};

/// Live recognition while the user speaks.
class LiveEngine {
 public:
  virtual ~LiveEngine() = default;
  /// Streams the recording with settings.soniox_key until the sample channel ends; appends
  /// every sample it received to `received`. The final text, or an error text.
  virtual Result<std::string> stream(App& app, const Config& settings, CaptureFormat format,
                                     Receiver<SampleBlock>& samples, std::vector<std::int16_t>& received) = 0;
};

/// The offline engine on the local model.
class OfflineEngine {
 public:
  virtual ~OfflineEngine() = default;
  /// The recognised text of a 16 kHz WAV file (possibly empty), or an error text; fails with the
  /// download advice when the engine or the model is missing.
  virtual Result<std::string> recognise(App& app, const std::vector<std::uint8_t>& wav, const std::string& language) = 0;
};

/// Short-lived live-recognition keys issued by the service to a signed-in user.
class ServiceKeys {
 public:
  virtual ~ServiceKeys() = default;
  /// A new key from "/api/dunra/ephemeral", or the error text.
  virtual Result<std::string> issue(const Config& settings) = 0;
};

/// The language-model rewrite of a transcript into written text.
class Cleanup {
 public:
  virtual ~Cleanup() = default;
  /// The rewritten text; the text as given when the rewrite fails.
  virtual std::string cleanup_text(const Config& settings, const std::vector<DictEntry>& dictionary,
                                   const std::string& text) = 0;
  /// As UploadEngine::warm_up, for the connection of cleanup_text.
  virtual void warm_up(const Config&) {}
};

}  // namespace dunra
