#include "pipeline/samples.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/app.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_shell.h"
#include "pipeline/resample.h"
#include "pipeline/wav.h"

namespace dunra {

using namespace std::chrono_literals;

namespace {

struct SampleCollection : ::testing::Test {
  FakeShell shell;
  FakeClock clock;
  App app;
  SampleCollection() {
    app.shell = &shell;
    app.clock = &clock;
  }
  std::vector<double> levels() {
    std::vector<double> out;
    for (const auto& e : shell.events()) {
      if (e.name == "dunra://level") out.push_back(e.payload.get<double>());
    }
    return out;
  }
  Clock::Duration elapsed() { return clock.now() - Clock::TimePoint{}; }
};

}  // namespace

TEST_F(SampleCollection, RecordingWithoutSamplesSendsLevelZeroAtOnce) {
  auto [tx, rx] = make_channel<SampleBlock>();
  tx.reset();
  EXPECT_EQ(collect_samples(app, rx, 48000).size(), 0u);
  EXPECT_EQ(levels(), std::vector<double>{0.0});
}

TEST_F(SampleCollection, LevelEverySixtyMillisecondsFromTheSamplesSinceTheLastTick) {
  auto [tx, rx] = make_channel<SampleBlock>();
  SampleBlock square(480);
  for (std::size_t i = 0; i < square.size(); ++i) square[i] = i % 2 ? 32767 : -32767;
  clock.set_on_sleep([&](Clock::Duration) {
    if (elapsed() == 30ms) tx.send(square);
    if (elapsed() == 200ms) tx.reset();
  });
  auto recording = collect_samples(app, rx, 48000);
  EXPECT_EQ(recording.size(), square.size());
  // Ticks at 0, 60, 120 and 180 ms; the block came between the first two; none at the end.
  EXPECT_EQ(levels(), (std::vector<double>{0.0, 1.0, 0.0, 0.0}));
  EXPECT_EQ(elapsed(), 200ms);
}

TEST_F(SampleCollection, KeepsEverySampleInOrderAndMetersQuietAudio) {
  auto [tx, rx] = make_channel<SampleBlock>();
  tx.send({100, -100});
  tx.send({100, -100, 100});
  tx.reset();
  // At 44.1 kHz the samples themselves are kept until the end.
  auto recording = collect_samples(app, rx, 44100);
  EXPECT_EQ(recording.size(), 5u);
  auto wav = encode_wav(resample_to_16k(SampleBlock{100, -100, 100, -100, 100}, 44100));
  EXPECT_EQ(recording.take_wav(), std::string(wav.begin(), wav.end()));
  RunningLevel meter;
  meter.add(std::vector<std::int16_t>{3277, -3277});
  EXPECT_NEAR(meter.take(), 3.5 * 3277 / 32768.0, 1e-9);
  EXPECT_EQ(meter.take(), 0.0);
}

TEST(SampleGates, TooShortBelowThreeTenthsOfASecond) {
  EXPECT_TRUE(is_too_short(0, 48000));
  EXPECT_TRUE(is_too_short(14399, 48000));
  EXPECT_FALSE(is_too_short(14400, 48000));
  EXPECT_TRUE(is_too_short(13229, 44100));
  EXPECT_FALSE(is_too_short(13230, 44100));
}

double speech_rms(std::vector<std::int16_t> samples) { return Recording(std::move(samples), 48000).speech_rms(); }

TEST(SampleGates, SilenceIsBelowTheSpeechLevel) {
  EXPECT_EQ(speech_rms({}), 0.0);
  std::vector<std::int16_t> hum(1000, 39);  // 39 / 32768 = 0.00119
  EXPECT_LT(speech_rms(hum), MIN_SPEECH_RMS);
  std::vector<std::int16_t> voice(1000, 40);
  EXPECT_GE(speech_rms(voice), MIN_SPEECH_RMS);
}

TEST(SampleGates, LevelOfFullScaleAndOfMixedSamplesAcrossBlocks) {
  EXPECT_EQ(speech_rms(std::vector<std::int16_t>(48000, -32768)), 1.0);
  std::vector<std::int16_t> mixed;
  double sum = 0;
  for (int i = 0; i < 37; ++i) {
    mixed.push_back(static_cast<std::int16_t>(i % 2 ? 32767 - 900 * i : -250 * i));
    sum += static_cast<double>(mixed.back()) * mixed.back();
  }
  EXPECT_DOUBLE_EQ(speech_rms(mixed), std::sqrt(sum / 37) / 32768);
}

}  // namespace dunra
