// Device buffers as the recording converts them: any kind, any channel count, any bytes
// (unaligned, a partial last sample or frame). Every frame gives one sample, a float one clamped,
// and the peak is never NaN, within 1 for the integer kinds.
#include <cmath>
#include <cstddef>

#include "capture/sample_conversion.h"
#include "fuzz/fuzz_check.h"

using namespace dunra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const auto kind = static_cast<SampleKind>(data[0] % 10);
  const auto channels = static_cast<std::uint16_t>(data[1] | (data[2] & 0x03) << 8);
  const SampleBuffer buffer{kind, std::span(reinterpret_cast<const std::byte*>(data + 3), size - 3)};
  const std::size_t count = sample_count(buffer);
  fuzz::check(count * sample_size(kind) <= buffer.bytes.size(), "the count stays within the bytes");

  const SampleBlock mono = first_channel_i16(buffer, channels);
  if (recording_supports(kind)) {
    const std::size_t step = std::max<std::size_t>(channels, 1);
    fuzz::check(mono.size() == (count + step - 1) / step, "every frame, a partial one too, gives one sample");
  } else {
    fuzz::check(mono.empty(), "a kind the recording cannot take gives nothing");
  }
  const float peak = peak_of(buffer);
  fuzz::check(!std::isnan(peak) && peak >= 0, "the peak is a magnitude");
  if (kind == SampleKind::I16 || kind == SampleKind::U16) fuzz::check(peak <= 1, "an integer peak is within 1");
  if (kind == SampleKind::F32) {
    for (std::int16_t s : mono) fuzz::check(s >= -32767, "a float sample is clamped to [-1, 1]");
  }
  return 0;
}
