#include "pipeline/resample.h"

#include <algorithm>

namespace dunra {

std::vector<std::int16_t> resample_to_16k(std::span<const std::int16_t> samples, std::uint32_t rate) {
  if (rate == kUploadRate) return {samples.begin(), samples.end()};
  const std::size_t n = samples.size();
  const double ratio = static_cast<double>(rate) / kUploadRate;
  const auto m = static_cast<std::size_t>(static_cast<double>(n) / ratio);
  std::vector<std::int16_t> out(m);
  for (std::size_t i = 0; i < m; ++i) {
    const double pos = static_cast<double>(i) * ratio;
    const auto k = static_cast<std::size_t>(pos);
    const double a = k < n ? samples[k] : 0.0;
    const double b = k + 1 < n ? samples[k + 1] : a;
    const double v = a + (b - a) * (pos - static_cast<double>(k));
    out[i] = static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0));
  }
  return out;
}

}  // namespace dunra
