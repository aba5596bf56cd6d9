#pragma once
// Collecting one recording from its sample channel, with the input level on the overlay, and
// the gates that tell a recording too short or too quiet to recognise.
#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/audio_command.h"
#include "support/channel.h"

namespace dunra {

struct App;

inline constexpr std::chrono::milliseconds kLevelInterval{60};
/// Below this root mean square (samples scaled to plus or minus 1) a recording holds no speech.
inline constexpr double MIN_SPEECH_RMS = 0.0012;

/// The input level of the samples since the last reading: a running sum of squares, so a
/// reading costs nothing per sample.
class RunningLevel {
 public:
  void add(std::span<const std::int16_t> samples);
  /// min(1, 3.5 x RMS) of the samples added since the last call, 0 when none; starts over.
  double take();

 private:
  std::uint64_t sum_ = 0;
  std::uint64_t count_ = 0;
};

/// Reads every sample until the channel ends, sending the input level every 60 ms (the first at
/// once, none at the end). Waits through app.clock.
std::vector<std::int16_t> collect_samples(App& app, Receiver<SampleBlock>& samples);

/// Fewer samples than 0.3 s at `rate`.
bool is_too_short(std::size_t count, std::uint32_t rate);
/// The root mean square of the samples scaled to plus or minus 1; 0 for none.
double speech_rms(std::span<const std::int16_t> samples);

}  // namespace dunra
