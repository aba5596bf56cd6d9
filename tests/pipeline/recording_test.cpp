#include "pipeline/recording.h"

#include <gtest/gtest.h>

#include <cmath>

#include "pipeline/resample.h"
#include "pipeline/wav.h"

namespace dunra {

namespace {

// Speech-like samples that use the whole range, both signs and every phase.
std::vector<std::int16_t> voice(std::size_t n) {
  std::vector<std::int16_t> v(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double x = 30000 * std::sin(0.013 * static_cast<double>(i)) + 2767 * std::sin(1.7 * static_cast<double>(i));
    v[i] = static_cast<std::int16_t>(std::clamp(x, -32768.0, 32767.0));
  }
  if (n > 0) v[n / 2] = -32768;
  return v;
}

std::string wav_text(std::span<const std::int16_t> samples, std::uint32_t rate) {
  auto wav = encode_wav(resample_to_16k(samples, rate));
  return {wav.begin(), wav.end()};
}

// The recording added in blocks whose lengths cycle through `sizes`.
Recording in_blocks(const std::vector<std::int16_t>& samples, std::uint32_t rate, const std::vector<std::size_t>& sizes) {
  Recording recording(rate);
  std::size_t at = 0;
  for (std::size_t k = 0; at < samples.size(); ++k) {
    const std::size_t n = std::min(sizes[k % sizes.size()], samples.size() - at);
    recording.add(std::span(samples).subspan(at, n));
    at += n;
  }
  return recording;
}

}  // namespace

// Blocks of odd sizes, each phase of the 16 kHz positions and the lengths around a whole step:
// the level and the WAV file are the whole recording's to the last bit.
TEST(Recording, BlocksGiveTheWholeRecordingsLevelAndWav) {
  const std::vector<std::vector<std::size_t>> blockings = {{1}, {2}, {7, 1, 480}, {479, 3, 5}, {1024}, {100000}};
  for (std::uint32_t rate : {48000u, 32000u, 16000u, 44100u, 8000u}) {
    for (std::size_t n : {0u, 1u, 2u, 3u, 4u, 14399u, 14400u, 48001u, 240002u}) {
      const auto samples = voice(n);
      const double level = n == 0 ? 0.0 : std::sqrt([&] {
        double sum = 0;
        for (std::int16_t s : samples) sum += static_cast<double>(s) * s;
        return sum / static_cast<double>(n);
      }()) / 32768;
      for (const auto& sizes : blockings) {
        auto recording = in_blocks(samples, rate, sizes);
        const auto where = ::testing::Message() << rate << " Hz, " << n << " samples, first block " << sizes[0];
        EXPECT_EQ(recording.size(), samples.size()) << where;
        EXPECT_EQ(recording.speech_rms(), Recording(samples, rate).speech_rms()) << where;
        EXPECT_DOUBLE_EQ(recording.speech_rms(), level) << where;
        // The file stays the recording's until it is taken, made once.
        EXPECT_EQ(recording.wav(), wav_text(samples, rate)) << where;
        EXPECT_EQ(recording.wav(), wav_text(samples, rate)) << where;
        EXPECT_EQ(recording.take_wav(), wav_text(samples, rate)) << where;
      }
    }
  }
}

}  // namespace dunra
