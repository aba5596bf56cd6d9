#pragma once
// Device samples as the recording keeps them: mono signed 16-bit, the first channel of each frame.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/audio_command.h"
#include "platform/audio_host.h"

namespace dunra {

/// The kind's name as messages show it ("F32").
std::string_view sample_kind_name(SampleKind kind);
/// Bytes per sample of `kind`.
std::size_t sample_size(SampleKind kind);
/// Whether a recording can take samples of `kind` (F32, I16 and U16).
bool recording_supports(SampleKind kind);

/// Clamped to [-1, 1], times 32767, truncated; NaN gives 0.
std::int16_t sample_to_i16(float x);
std::int16_t sample_to_i16(std::int16_t x);
/// The value minus 32768.
std::int16_t sample_to_i16(std::uint16_t x);

/// The samples at positions 0, c, 2c, ... of an interleaved buffer of c channels, converted; a
/// final partial frame still gives its first sample. Empty for a kind recording cannot take.
SampleBlock first_channel_i16(const SampleBuffer& buffer, std::uint16_t channels);

/// The number of samples (all channels) in the buffer.
std::size_t sample_count(const SampleBuffer& buffer);
/// The largest magnitude among the buffer's samples scaled to plus or minus 1 (NaN never
/// counts); 0 for an empty buffer or a kind recording cannot take.
float peak_of(const SampleBuffer& buffer);

}  // namespace dunra
