#include "capture/sample_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fakes/fake_audio_host.h"

namespace dunra {
namespace {

struct ConversionCase {
  const char* what;
  SampleKind kind;
  std::uint16_t channels;
  std::vector<std::byte> bytes;
  SampleBlock expected;
};

TEST(SampleConversion, FirstChannelOfEachFrameAsSigned16Bit) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  using H = FakeAudioHost;
  std::vector<ConversionCase> cases = {
      {"F32 clamps, truncates, NaN is 0", SampleKind::F32, 1,
       H::bytes_of<float>({1.5f, 0.5f, -1.0f, -2.0f, nan, -0.00001f}),
       {32767, 16383, -32767, -32767, 0, 0}},
      {"I16 unchanged", SampleKind::I16, 1, H::bytes_of<std::int16_t>({-32768, -1, 0, 123, 32767}),
       {-32768, -1, 0, 123, 32767}},
      {"U16 flips the top bit", SampleKind::U16, 1, H::bytes_of<std::uint16_t>({0, 32768, 65535, 1}),
       {-32768, 0, 32767, -32767}},
      {"stereo F32 keeps the left channel", SampleKind::F32, 2,
       H::bytes_of<float>({0.5f, -0.5f, 0.25f, -0.25f}), {16383, 8191}},
      {"a final partial frame gives its first sample", SampleKind::I16, 2,
       H::bytes_of<std::int16_t>({10, 20, 30}), {10, 30}},
      {"four channels", SampleKind::U16, 4,
       H::bytes_of<std::uint16_t>({32769, 0, 0, 0, 32767, 0, 0, 0}), {1, -1}},
      {"an empty buffer", SampleKind::F32, 1, {}, {}},
      {"I32 is not converted", SampleKind::I32, 1, H::bytes_of<std::int32_t>({1, 2}), {}},
      {"F64 is not converted", SampleKind::F64, 1, H::bytes_of<double>({0.5}), {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(first_channel_i16({c.kind, c.bytes}, c.channels), c.expected) << c.what;
  }
}

TEST(SampleConversion, PeakIsTheLargestMagnitudeAndIgnoresNaN) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  using H = FakeAudioHost;
  auto f32 = H::bytes_of<float>({nan, 0.1f, -0.5f, 0.25f});
  auto i16 = H::bytes_of<std::int16_t>({100, -32768});
  auto u16 = H::bytes_of<std::uint16_t>({32768, 49152});
  auto only_nan = H::bytes_of<float>({nan});
  EXPECT_FLOAT_EQ(peak_of({SampleKind::F32, f32}), 0.5f);
  EXPECT_FLOAT_EQ(peak_of({SampleKind::I16, i16}), 1.0f);
  EXPECT_FLOAT_EQ(peak_of({SampleKind::U16, u16}), 0.5f);
  EXPECT_EQ(peak_of({SampleKind::F32, only_nan}), 0.0f);
  EXPECT_EQ(sample_count({SampleKind::F32, f32}), 4u);
}

TEST(SampleConversion, KindNamesAndSupport) {
  EXPECT_EQ(sample_kind_name(SampleKind::I32), "I32");
  EXPECT_EQ(sample_kind_name(SampleKind::F32), "F32");
  EXPECT_EQ(sample_kind_name(SampleKind::U16), "U16");
  for (auto kind : {SampleKind::I8, SampleKind::I32, SampleKind::I64, SampleKind::U8,
                    SampleKind::U32, SampleKind::U64, SampleKind::F64}) {
    EXPECT_FALSE(recording_supports(kind)) << sample_kind_name(kind);
  }
}

}  // namespace
}  // namespace dunra
