#pragma once
// What the recorder gives the dictation task of one recording.
#include <cstdint>

#include "core/config.h"
#include "platform/audio_command.h"
#include "support/channel.h"

namespace dunra {

struct App;

struct RecordingHandoff {
  App* app = nullptr;
  Receiver<StartReport> report;
  Receiver<SampleBlock> samples;
  CaptureFormat format;  // replaced by the format the start report carries
  Config config;         // the settings as they were at the start
  std::uint64_t serial = 0;  // RECORDING_SERIAL of this recording
};

}  // namespace dunra
