#pragma once
// The dictation task: one per recording, from the recorder's handoff to the pasted text.
#include <optional>

#include "capture/recording_handoff.h"

namespace dunra {

class UploadEngine;
class LiveEngine;
class OfflineEngine;
class ServiceKeys;
class Cleanup;
class CommandService;
class EphemeralKeyCache;

/// What a dictation calls outside itself. Set once at start-up; shared by every dictation.
struct DictationTools {
  UploadEngine* upload = nullptr;
  LiveEngine* live = nullptr;
  OfflineEngine* offline = nullptr;
  ServiceKeys* keys = nullptr;
  EphemeralKeyCache* key_cache = nullptr;
  Cleanup* cleanup = nullptr;
  CommandService* command = nullptr;
};

/// Makes `tools` the ones every later dictation uses; later calls are ignored.
void set_dictation_tools(DictationTools tools);
/// The tools start-up set; nullopt before that.
std::optional<DictationTools> dictation_tools();
/// The error of a command that needs the tools before start-up set them.
inline constexpr const char* kDictationToolsMissing = "Rozpoznávání řeči ještě není připravené.";

/// The recorder's entry: spawns the dictation task of one recording on app->runtime.
void start_dictation(RecordingHandoff handoff);

/// The task body: waits for the capture to start, then recognises, processes and pastes.
void stop_and_process(RecordingHandoff handoff, const DictationTools& tools);

/// The format of the started capture when the audio worker reported one within 2.5 s (waited
/// through app.clock); nullopt for a failed start, no report, or a closed channel. Blocking pool.
std::optional<CaptureFormat> wait_capture_started(App& app, Receiver<StartReport>& report);

}  // namespace dunra
