#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace dunra {

inline constexpr std::size_t kWavHeaderSize = 44;

/// The 44-byte header of a 16 kHz mono 16-bit PCM WAV file of `sample_count` samples.
std::array<std::uint8_t, kWavHeaderSize> wav_header(std::size_t sample_count);

/// A 16 kHz mono 16-bit PCM WAV file of `samples` (which must be at 16 kHz): a 44-byte header
/// and the samples little-endian.
std::vector<std::uint8_t> encode_wav(std::span<const std::int16_t> samples);

}  // namespace dunra
