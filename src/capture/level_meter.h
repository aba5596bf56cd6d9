#pragma once
// What the microphone check measures of its stream: how many samples came and the loudest one.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/audio_host.h"

namespace dunra {

struct LevelMeter {
  std::atomic<std::uint64_t> samples{0};  // of all channels
  std::mutex peak_mutex;
  float peak = 0;  // scaled to plus or minus 1
};

/// The data callback of the check's stream.
void meter_input_samples(LevelMeter& meter, const SampleBuffer& buffer);

}  // namespace dunra
