#pragma once
#include <string>
#include <vector>

#include "core/config.h"
#include "core/records.h"
#include "platform/audio_command.h"
#include "support/channel.h"
#include "support/result.h"

namespace dunra {

struct App;
class UploadEngine;

/// Collects the recording (with the input level) until its channel ends, then uploads it.
Result<std::string> collect_and_transcribe(App& app, Receiver<SampleBlock>& samples, CaptureFormat format,
                                           const Config& settings, const std::vector<DictEntry>& dictionary,
                                           UploadEngine& upload);

}  // namespace dunra
