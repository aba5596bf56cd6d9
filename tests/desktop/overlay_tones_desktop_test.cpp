// The overlay's tones as the sound server receives them: recorded from the monitor of the test
// desktop's speakers while the real page in the real shell plays them, one after another and
// after a pause, each from a context that was suspended once the tone before it had ended.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "desktop/page_check.h"

namespace dunra::desktop_test {
namespace {

constexpr int kRate = 48000;

struct Burst {
  double seconds;
  double peak;  // of full scale
};

// The stretches of the recording louder than -60 dB, a gap under 30 ms joined to the stretch
// before it.
std::vector<Burst> bursts_in(const std::vector<int16_t>& samples) {
  constexpr int kThreshold = 33, kJoin = kRate * 30 / 1000;
  std::vector<Burst> out;
  long start = -1, last = -1;
  int peak = 0;
  auto close = [&] {
    if (start >= 0) out.push_back({static_cast<double>(last - start + 1) / kRate, peak / 32768.0});
  };
  for (long i = 0; i < static_cast<long>(samples.size()); ++i) {
    int level = std::abs(static_cast<int>(samples[i]));
    if (level < kThreshold) continue;
    if (start < 0 || i - last > kJoin) {
      close();
      start = i;
      peak = 0;
    }
    last = i;
    peak = std::max(peak, level);
  }
  close();
  return out;
}

std::vector<int16_t> read_samples(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

// Spins the main context for `pause`.
void wait_spinning(std::chrono::milliseconds pause) {
  spin_until([] { return false; }, pause);
}

TEST(OverlayTones, EveryToneSoundsInFullAndTheContextRestsAfterTheLast) {
  auto page = PageCheck::start("overlay", {{"get_config", [](const nlohmann::json&) -> CommandReply {
                                              return nlohmann::ordered_json{{"interaction_sounds", true}};
                                            }}});
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->wait_for("soundsEnabled === true"));
  page->eval("window.tonesBegun = 0; const play = playTone; playTone = (...a) => { tonesBegun++; return play(...a); }; return 0");
  // An idle null sink gives its monitor's recorder nothing until something plays: a silent
  // stream keeps the recording continuous.
  Child silence({"sh", "-c",
                 "exec pacat --playback --device=speakers --latency-msec=20 --format=s16le --rate=48000 "
                 "--channels=1 </dev/zero"},
                {});
  TempDir scratch;
  const auto recorded = scratch.path() / "speakers.raw";
  int fd = open(recorded.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  auto recorder = std::make_unique<Child>(
      std::vector<std::string>{"parec", "--device=speakers.monitor", "--raw", "--format=s16le", "--rate=48000",
                               "--channels=1", "--latency-msec=20"},
      std::map<std::string, std::string>{}, fd);
  close(fd);
  // The recorder is connected once its stream shows.
  ASSERT_TRUE(spin_until([&] { return run({"sh", "-c", "pactl list short source-outputs | grep -q . && pactl list short sink-inputs | grep -q ."}, 5s) == 0; },
                         10s));

  // The states and the tones they play: start, stop and error one after another, each begun
  // once the one before has ended, then the start tone again after a pause.
  struct Tone {
    const char* state;
    double seconds, volume;
  };
  const std::vector<Tone> tones = {
      {"done", 0.13, 0.13}, {"recording", 0.10, 0.14}, {"error", 0.20, 0.15}, {"recording", 0.10, 0.14}};
  std::string states;
  for (std::size_t i = 0; i < tones.size(); ++i) {
    if (i == tones.size() - 1) {
      EXPECT_TRUE(page->wait_for("audioCtx && audioCtx.state === 'suspended'"));
      wait_spinning(700ms);
    }
    page->emit("dunra://state", tones[i].state);
    // The next tone once this one has sounded and the context was asked to rest.
    EXPECT_TRUE(page->wait_for("tonesBegun === " + std::to_string(i + 1) + " && tonesSounding === 0 && ctxSuspending"));
    std::fprintf(stderr, "DEBUG %s\n", page->eval("return [typeof tonesBegun !== 'undefined' ? tonesBegun : -1, tonesSounding, audioCtx && audioCtx.state, audioCtx && audioCtx.currentTime, performance.now(), window.toneDelays]").dump().c_str());
    wait_spinning(150ms);
  }
  EXPECT_TRUE(page->wait_for("audioCtx.state === 'suspended'"));
  wait_spinning(300ms);  // the last tone through the recorder's buffers
  recorder.reset();
  std::filesystem::copy_file(recorded, "/tmp/t34_rec.raw", std::filesystem::copy_options::overwrite_existing);

  auto bursts = bursts_in(read_samples(recorded));
  std::string heard;
  for (const auto& b : bursts) heard += std::to_string(b.seconds) + " s peak " + std::to_string(b.peak) + "; ";
  ASSERT_EQ(bursts.size(), tones.size()) << heard;
  for (std::size_t i = 0; i < tones.size(); ++i) {
    // The envelope falls exponentially to -60 dB at the tone's end: over -60 dB for about 70 %
    // of its duration when it sounds whole.
    EXPECT_GE(bursts[i].seconds, 0.6 * tones[i].seconds) << "tone " << i << ": " << heard;
    EXPECT_GE(bursts[i].peak, 0.5 * tones[i].volume) << "tone " << i << ": " << heard;
  }
}

}  // namespace
}  // namespace dunra::desktop_test
