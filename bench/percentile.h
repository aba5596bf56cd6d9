#pragma once
// The benchmarks' order statistics of a run's samples.
#include <algorithm>
#include <cstddef>
#include <vector>

namespace dunra {

/// The sample at fraction `p` (0.5: the median, 0.99: the 99th percentile) of the sorted
/// samples, by the nearest rank; 0 without samples.
inline double percentile(std::vector<double> samples, double p) {
  if (samples.empty()) return 0;
  std::ranges::sort(samples);
  auto rank = static_cast<std::size_t>(p * static_cast<double>(samples.size()) + 0.999999);
  return samples[std::clamp<std::size_t>(rank, 1, samples.size()) - 1];
}

}  // namespace dunra
