#include "pipeline/resample.h"

#include <gtest/gtest.h>

#include <numeric>

namespace dunra {

namespace {
std::vector<std::int16_t> ramp(std::size_t n, int step) {
  std::vector<std::int16_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::int16_t>(static_cast<int>(i) * step);
  return v;
}
}  // namespace

TEST(Resample, Table) {
  struct Case {
    const char* name;
    std::vector<std::int16_t> in;
    std::uint32_t rate;
    std::vector<std::int16_t> out;
  };
  const Case cases[] = {
      {"16 kHz is copied", {5, -7, 9}, 16000, {5, -7, 9}},
      {"48 kHz three samples keep the first", {10, 20, 30}, 48000, {10}},
      {"48 kHz odd length", {0, 1, 2, 3, 4, 5, 6}, 48000, {0, 3}},
      {"48 kHz too few for one", {10, 20}, 48000, {}},
      {"32 kHz keeps every second sample", {1, 2, 3, 4, 5}, 32000, {1, 3}},
      {"8 kHz repeats with the mean between", {0, 100}, 8000, {0, 50, 100, 100}},
      {"8 kHz negative values truncate towards zero", {-3, -4}, 8000, {-3, -3, -4, -4}},
      {"8 kHz full scale mean truncates to zero", {32767, -32768}, 8000, {32767, 0, -32768, -32768}},
      {"44.1 kHz interpolates fractional positions", ramp(12, 1000), 44100, {0, 2756, 5512, 8268}},
      {"44.1 kHz odd length", ramp(5, 1000), 44100, {0}},
      {"empty input", {}, 48000, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(resample_to_16k(c.in, c.rate), c.out) << c.name;
}

TEST(Resample, OneSecondBecomesSixteenThousandSamples) {
  for (std::uint32_t rate : {48000u, 44100u, 8000u, 22050u}) {
    std::vector<std::int16_t> second(rate, 100);
    EXPECT_EQ(resample_to_16k(second, rate).size(), 16000u) << rate;
  }
}

}  // namespace dunra
