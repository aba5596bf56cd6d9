#include "pipeline/samples.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "capture/level.h"
#include "core/app.h"
#include "support/clock.h"

namespace dunra {

namespace {
// How long the loop waits when no sample is waiting: short against the 60 ms tick and, on a
// test's clock, against the time from the end of the recording to the paste.
constexpr std::chrono::milliseconds kPollInterval{5};

// In whole numbers, which add up exactly in any order, and in blocks of a fixed length, which the
// compiler sums in vector steps: a double added sample by sample waited on each addition (half a
// millisecond for 5 s of 48 kHz, on the road from the key's release to the paste).
std::uint64_t sum_of_squares(std::span<const std::int16_t> samples) {
  constexpr std::size_t kBlock = 16;
  auto square = [](std::int16_t s) { return static_cast<std::uint32_t>(s * s); };
  std::uint64_t sum = 0;
  std::size_t i = 0;
  for (; i + kBlock <= samples.size(); i += kBlock) {
    std::uint64_t block = 0;
    for (std::size_t j = 0; j < kBlock; ++j) block += square(samples[i + j]);
    sum += block;
  }
  for (; i < samples.size(); ++i) sum += square(samples[i]);
  return sum;
}

double full_scale_rms(std::uint64_t sum_of_squares, std::uint64_t count) {
  return std::sqrt(static_cast<double>(sum_of_squares) / static_cast<double>(count)) / 32768.0;
}

// The next block, the end, or nothing within `d`. On the real clock the channel ends the wait at
// once, so the end of a recording is seen when it comes; a test's clock lets its time pass.
std::pair<RecvStatus, std::optional<SampleBlock>> next_block(Clock& clock, Receiver<SampleBlock>& samples,
                                                              Clock::Duration d) {
  if (&clock == &system_clock()) return samples.recv_timeout(d);
  clock.sleep_for(d);
  return samples.try_recv();
}
}  // namespace

void RunningLevel::add(std::span<const std::int16_t> samples) {
  sum_ += sum_of_squares(samples);
  count_ += samples.size();
}

double RunningLevel::take() {
  double level = count_ == 0 ? 0.0 : std::min(1.0, 3.5 * full_scale_rms(sum_, count_));
  sum_ = 0;
  count_ = 0;
  return level;
}

std::vector<std::int16_t> collect_samples(App& app, Receiver<SampleBlock>& samples) {
  Clock& clock = *app.clock;
  std::vector<std::int16_t> recording;
  RunningLevel meter;
  auto next_tick = clock.now();
  for (;;) {
    auto now = clock.now();
    if (now >= next_tick) {
      emit_level(app, meter.take());
      next_tick += kLevelInterval;
      if (next_tick <= now) next_tick = now + kLevelInterval;  // after a stall, no burst of ticks
    }
    auto [status, block] = samples.try_recv();
    if (status == RecvStatus::Timeout) {
      std::tie(status, block) = next_block(clock, samples, std::min<Clock::Duration>(next_tick - now, kPollInterval));
    }
    if (status == RecvStatus::Closed) return recording;
    if (block) {
      meter.add(*block);
      recording.insert(recording.end(), block->begin(), block->end());
    }
  }
}

bool is_too_short(std::size_t count, std::uint32_t rate) {
  return count < static_cast<std::uint64_t>(rate) * 3 / 10;
}

double speech_rms(std::span<const std::int16_t> samples) {
  return samples.empty() ? 0.0 : full_scale_rms(sum_of_squares(samples), samples.size());
}

}  // namespace dunra
