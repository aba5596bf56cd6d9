#include "pipeline/samples.h"

#include <algorithm>
#include <tuple>

#include "capture/level.h"
#include "core/app.h"
#include "support/clock.h"

namespace dunra {

namespace {
// How long the loop waits when no sample is waiting: short against the 60 ms tick and, on a
// test's clock, against the time from the end of the recording to the paste.
constexpr std::chrono::milliseconds kPollInterval{5};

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

Recording collect_samples(App& app, Receiver<SampleBlock>& samples, std::uint32_t rate) {
  Clock& clock = *app.clock;
  Recording recording(rate);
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
      recording.add(*block);
    }
  }
}

bool is_too_short(std::size_t count, std::uint32_t rate) {
  return count < static_cast<std::uint64_t>(rate) * 3 / 10;
}

}  // namespace dunra
