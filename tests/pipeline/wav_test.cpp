#include "pipeline/wav.h"

#include <gtest/gtest.h>

namespace dunra {

namespace {
std::vector<std::uint8_t> header(std::uint8_t chunk_size, std::uint8_t data_size) {
  return {'R', 'I', 'F', 'F', chunk_size, 0, 0, 0, 'W', 'A', 'V', 'E',   //
          'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,                  // PCM, mono
          0x80, 0x3E, 0, 0, 0x00, 0x7D, 0, 0, 2, 0, 16, 0,              // 16000 Hz, 32000 B/s
          'd', 'a', 't', 'a', data_size, 0, 0, 0};
}
std::vector<std::uint8_t> concat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
}  // namespace

TEST(Wav, GoldenBytes) {
  EXPECT_EQ(encode_wav({}), header(36, 0));
  const std::int16_t one[] = {-2};
  EXPECT_EQ(encode_wav(one), concat(header(38, 2), {0xFE, 0xFF}));
  const std::int16_t three[] = {1, -32768, 32767};
  EXPECT_EQ(encode_wav(three), concat(header(42, 6), {0x01, 0x00, 0x00, 0x80, 0xFF, 0x7F}));
}

TEST(Wav, SizesCoverLongRecordings) {
  std::vector<std::int16_t> minute(960000);
  auto wav = encode_wav(minute);
  ASSERT_EQ(wav.size(), 44u + 1920000u);
  auto u32 = [&](std::size_t at) { return wav[at] | wav[at + 1] << 8 | wav[at + 2] << 16 | wav[at + 3] << 24; };
  EXPECT_EQ(u32(4), 36 + 1920000);
  EXPECT_EQ(u32(40), 1920000);
}

}  // namespace dunra
