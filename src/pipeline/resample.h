#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace dunra {

inline constexpr std::uint32_t kUploadRate = 16000;

/// The samples converted from `rate` Hz (positive) to 16000 Hz by linear interpolation, with no
/// low-pass filter; a copy when `rate` is already 16000.
std::vector<std::int16_t> resample_to_16k(std::span<const std::int16_t> samples, std::uint32_t rate);

}  // namespace dunra
