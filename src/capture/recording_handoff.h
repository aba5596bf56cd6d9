#pragma once
// What the recorder gives the dictation task of one recording.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "core/config.h"
#include "platform/audio_command.h"
#include "support/channel.h"
#include "support/clock.h"

namespace dunra {

struct App;

// When the user ended the recording: the hotkey's release, or its second press in toggle mode.
// Marked by the recorder, read by the dictation task; any thread.
class RecordingEnd {
 public:
  void mark(Clock::TimePoint at) {
    std::lock_guard lock(mutex_);
    if (!at_) at_ = at;
  }
  /// Nullopt while the user has not ended it (the capture may end for other reasons).
  std::optional<Clock::TimePoint> when() const {
    std::lock_guard lock(mutex_);
    return at_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<Clock::TimePoint> at_;
};

struct RecordingHandoff {
  App* app = nullptr;
  Receiver<StartReport> report;
  Receiver<SampleBlock> samples;
  CaptureFormat format;  // replaced by the format the start report carries
  Config config;         // the settings as they were at the start
  std::uint64_t serial = 0;  // RECORDING_SERIAL of this recording
  std::shared_ptr<const RecordingEnd> ended = std::make_shared<RecordingEnd>();
};

}  // namespace dunra
