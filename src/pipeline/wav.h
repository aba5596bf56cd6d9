#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace dunra {

/// A 16 kHz mono 16-bit PCM WAV file of `samples` (which must be at 16 kHz): a 44-byte header
/// and the samples little-endian.
std::vector<std::uint8_t> encode_wav(std::span<const std::int16_t> samples);

}  // namespace dunra
