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
  // The first recording after the sound server's start begins late: the tones once it runs.
  ASSERT_TRUE(spin_until([&] { return std::filesystem::file_size(recorded) >= kRate / 5 * 2; }, 10s));

  // The states and the tones they play: the stop tone from a new context, the start tone right
  // after it while the context still runs, the error tone from the rested context, and the
  // start tone again after a pause.
  enum class Before { kNothing, kAMoment, kTheRest, kAPause };
  struct Tone {
    Before before;
    const char* state;
    double seconds, volume;
  };
  const std::vector<Tone> tones = {{Before::kNothing, "done", 0.13, 0.13},
                                   {Before::kAMoment, "recording", 0.10, 0.14},
                                   {Before::kTheRest, "error", 0.20, 0.15},
                                   {Before::kAPause, "recording", 0.10, 0.14}};
  for (std::size_t i = 0; i < tones.size(); ++i) {
    if (tones[i].before == Before::kAMoment) wait_spinning(250ms);
    if (tones[i].before >= Before::kTheRest) {
      EXPECT_TRUE(page->wait_for("audioCtx.state === 'suspended'"));
    }
    if (tones[i].before == Before::kAPause) wait_spinning(1s);
    page->emit("dunra://state", tones[i].state);
    EXPECT_TRUE(page->wait_for("tonesBegun === " + std::to_string(i + 1)));
  }
  // After the last tone the context rests.
  EXPECT_TRUE(page->wait_for("tonesSounding === 0 && audioCtx.state === 'suspended'"));
  wait_spinning(200ms);  // the last of the recording through the recorder's buffers
  recorder.reset();

  auto bursts = bursts_in(read_samples(recorded));
  std::string heard;
  for (const auto& b : bursts) heard += std::to_string(b.seconds) + " s peak " + std::to_string(b.peak) + "; ";
  ASSERT_EQ(bursts.size(), tones.size()) << heard;
  for (std::size_t i = 0; i < tones.size(); ++i) {
    // The envelope falls exponentially to -60 dB at the tone's end: over -60 dB for about 70 %
    // of its duration when it sounds whole (a suspend that dropped the sink's buffer left 47 %
    // of a start tone). Under load a new context's output may start some milliseconds into its
    // first tone (59 % of it heard once in a whole suite's run).
    const double whole = i == 0 ? 0.5 : 0.6;
    EXPECT_GE(bursts[i].seconds, whole * tones[i].seconds) << "tone " << i << ": " << heard;
    EXPECT_GE(bursts[i].peak, 0.5 * tones[i].volume) << "tone " << i << ": " << heard;
  }
}

}  // namespace
}  // namespace dunra::desktop_test
