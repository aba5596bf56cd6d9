#include "capture/level_meter.h"

#include "capture/sample_conversion.h"

namespace dunra {

void meter_input_samples(LevelMeter& meter, const SampleBuffer& buffer) {
  meter.samples += sample_count(buffer);
  float peak = peak_of(buffer);
  std::lock_guard lock(meter.peak_mutex);
  if (peak > meter.peak) meter.peak = peak;
}

}  // namespace dunra
