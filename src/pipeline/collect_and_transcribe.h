#pragma once
#include <optional>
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
class UploadEngine;

/// Collects the recording (with the input level) until its channel ends into `recording`, then
/// uploads it. The recording stays the caller's, to be freed off the way to the paste.
Result<std::string> collect_and_transcribe(App& app, Receiver<SampleBlock>& samples, CaptureFormat format,
                                           const Config& settings, const std::vector<DictEntry>& dictionary,
                                           UploadEngine& upload, std::optional<Recording>& recording);

}  // namespace dunra
