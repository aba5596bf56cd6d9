// The audio worker and the microphone check on a real sound server: the test desktop's virtual
// microphone, fed by speech played into its sink.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <thread>

#include "capture/audio_worker.h"
#include "capture/input_devices.h"
#include "capture/level.h"
#include "capture/mic_check.h"
#include "platform/linux/pulse_audio_host.h"
#include "support/clock.h"
#include "test_env.h"

namespace dunra {
namespace {

using namespace std::chrono_literals;

constexpr auto kBound = 10s;
// A sample this loud (of full scale) counts as speech when the voiced span is measured.
constexpr double kVoiced = 0.02;

// Runs a program to its end, killed after `limit`; its exit status, or -1.
int run_program(std::vector<std::string> argv, std::chrono::milliseconds limit = 10s) {
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(10ms);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Wav {
  std::uint32_t rate = 0;
  std::vector<std::int16_t> samples;
};

// espeak-ng writes a plain 44-byte header, mono 16-bit.
Wav read_wav(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  Wav wav;
  if (bytes.size() < 44) return wav;
  std::memcpy(&wav.rate, bytes.data() + 24, 4);
  wav.samples.resize((bytes.size() - 44) / 2);
  std::memcpy(wav.samples.data(), bytes.data() + 44, wav.samples.size() * 2);
  return wav;
}

// Seconds from the first to the last sample louder than kVoiced.
double voiced_seconds(const std::vector<std::int16_t>& samples, std::uint32_t rate) {
  auto loud = [](std::int16_t s) { return std::abs(s / 32768.0) > kVoiced; };
  auto first = std::find_if(samples.begin(), samples.end(), loud);
  if (first == samples.end()) return 0;
  auto last = std::find_if(samples.rbegin(), samples.rend(), loud);
  return double(std::distance(first, last.base())) / rate;
}

class PulseAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* sink = std::getenv("DUNRA_TEST_MIC_SINK");
    const char* source = std::getenv("DUNRA_TEST_MIC_SOURCE");
    if (!sink || !source) GTEST_SKIP() << "needs the test desktop's virtual microphone";
    sink_ = sink;
    source_ = source;
  }

  std::filesystem::path speech() {
    auto wav = dir_.path() / "speech.wav";
    EXPECT_EQ(run_program({"espeak-ng", "-v", "cs", "-w", wav.string(),
                           "Dobrý den, tohle je zkouška mikrofonu."}),
              0);
    return wav;
  }

  void play_into_microphone(const std::filesystem::path& wav) {
    EXPECT_EQ(run_program({"paplay", "--device=" + sink_, wav.string()}), 0);
  }

  // One recording through the audio worker; `during` runs while it records.
  struct Recorded {
    StartReport report = fail("none");
    std::vector<std::int16_t> samples;
  };
  Recorded record(const std::function<void()>& during) {
    auto [ready_tx, ready_rx] = make_channel<AudioReady>(1);
    auto [commands_tx, commands_rx] = make_channel<AudioCommand>();
    auto format = make_shared_guarded<CaptureFormat>();
    std::thread worker(audio_worker, std::move(ready_tx), std::move(commands_rx), "",
                       format, std::ref(host_), std::ref(system_clock()));
    EXPECT_EQ(ready_rx.recv_timeout(kBound).first, RecvStatus::Value);

    auto [samples_tx, samples_rx] = make_channel<SampleBlock>();
    auto [report_tx, report_rx] = make_channel<StartReport>(1);
    commands_tx.send(AudioStart{std::move(samples_tx), std::move(report_tx)});
    Recorded out;
    auto [status, report] = report_rx.recv_timeout(2500ms);
    EXPECT_EQ(status, RecvStatus::Value) << "no start report within 2.5 s";
    if (report) out.report = *report;

    during();
    std::this_thread::sleep_for(300ms);  // the last fragment on its way
    commands_tx.send(AudioStop{});
    for (;;) {
      auto [s, block] = samples_rx.recv_timeout(kBound);
      if (s != RecvStatus::Value) {
        EXPECT_EQ(s, RecvStatus::Closed);
        break;
      }
      out.samples.insert(out.samples.end(), block->begin(), block->end());
    }
    commands_tx.reset();
    worker.join();
    return out;
  }

  TempDir dir_;
  std::string sink_, source_;
  PulseAudioHost host_;
};

TEST_F(PulseAudioTest, ListsTheVirtualMicrophoneAndNoMonitor) {
  auto devices = host_.input_devices();
  ASSERT_TRUE(devices.has_value()) << devices.error();
  std::vector<std::string> ids;
  for (const auto& d : *devices) ids.push_back(d.id);
  EXPECT_NE(std::find(ids.begin(), ids.end(), source_), ids.end());
  for (const auto& id : ids) EXPECT_FALSE(id.ends_with(".monitor")) << id;

  auto names = input_device_names(host_);
  EXPECT_NE(std::find(names.begin(), names.end(), "Virtual_microphone"), names.end());
  for (const auto& n : names) EXPECT_EQ(n.find("Monitor"), std::string::npos) << n;

  auto def = host_.default_input_device();
  ASSERT_TRUE(def.has_value());
  EXPECT_EQ(def->id, source_);
  auto format = host_.default_input_format(*def);
  ASSERT_TRUE(format.has_value()) << format.error();
  EXPECT_EQ(format->sample_rate, 48000u);
}

TEST_F(PulseAudioTest, RecordsSpeechAtTheReportedRate) {
  Wav spoken = read_wav(speech());
  ASSERT_GT(spoken.rate, 0u);
  double expected = voiced_seconds(spoken.samples, spoken.rate);
  ASSERT_GT(expected, 0.5);

  Recorded rec = record([&] { play_into_microphone(dir_.path() / "speech.wav"); });
  ASSERT_TRUE(rec.report.has_value()) << rec.report.error();
  double got = voiced_seconds(rec.samples, rec.report->sample_rate);
  EXPECT_NEAR(got, expected, 0.150);
  float peak = 0;
  for (auto s : rec.samples) peak = std::max(peak, std::abs(s / 32768.0f));
  EXPECT_GE(peak, 0.002f);
  EXPECT_GT(level_of(rec.samples), 0.01);
}

TEST_F(PulseAudioTest, NothingPlayedIsSilence) {
  Recorded rec = record([] { std::this_thread::sleep_for(700ms); });
  ASSERT_TRUE(rec.report.has_value()) << rec.report.error();
  // About a second of samples arrived, all of them quiet.
  EXPECT_GT(rec.samples.size(), rec.report->sample_rate / 2);
  float peak = 0;
  for (auto s : rec.samples) peak = std::max(peak, std::abs(s / 32768.0f));
  EXPECT_LT(peak, 0.002f);
}

TEST_F(PulseAudioTest, MicCheckHearsSpeechAndSilence) {
  auto wav = speech();
  std::string quiet = probe_microphone(host_, system_clock(), "");
  EXPECT_NE(quiet.find("Dunra používá: (systémový výchozí)\n"), std::string::npos) << quiet;
  EXPECT_TRUE(quiet.ends_with("⚠️ Vzorky chodí, ale je TICHO — vybrané zařízení nic neslyší. "
                              "Vyber v Nastavení jiný mikrofon."))
      << quiet;

  auto player = std::async(std::launch::async, [&] { play_into_microphone(wav); });
  std::string heard = probe_microphone(host_, system_clock(), "Virtual_microphone");
  player.wait();
  EXPECT_NE(heard.find("Konfigurace: 48000 Hz"), std::string::npos) << heard;
  EXPECT_TRUE(heard.ends_with("✅ Mikrofon SNÍMÁ správně!")) << heard;
}

TEST_F(PulseAudioTest, AVanishingSourceFailsTheStreamInsteadOfMovingIt) {
  // A second microphone, loaded for this test only, over the same feed.
  std::string module_file = (dir_.path() / "module").string();
  ASSERT_EQ(run_program({"sh", "-c",
                         "pactl load-module module-remap-source source_name=spare_mic master=" +
                             sink_ + ".monitor source_properties=device.description=Spare > " +
                             module_file}),
            0);
  std::string module;
  std::ifstream(module_file) >> module;
  ASSERT_FALSE(module.empty());

  std::promise<std::string> failed;
  auto stream = host_.build_input_stream({"spare_mic"}, {1, 48000, SampleKind::I16},
                                         [](const SampleBuffer&) {},
                                         [&](const std::string& text) { failed.set_value(text); });
  ASSERT_TRUE(stream.has_value()) << stream.error();
  ASSERT_TRUE((*stream)->play().has_value());
  EXPECT_EQ(run_program({"pactl", "unload-module", module}), 0);
  auto error = failed.get_future();
  EXPECT_EQ(error.wait_for(kBound), std::future_status::ready);
  stream->reset();
}

// The process id of the sound server at PULSE_SERVER, from its socket's peer; -1 when unknown.
pid_t sound_server_pid() {
  const char* server = std::getenv("PULSE_SERVER");
  if (!server || std::strncmp(server, "unix:", 5) != 0) return -1;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, server + 5, sizeof(addr.sun_path) - 1);
  ucred peer{};
  socklen_t size = sizeof peer;
  bool known = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
               getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0;
  close(fd);
  return known ? peer.pid : -1;
}

// The sound server stopped for as long as this lives: every question to it goes unanswered.
struct StalledServer {
  explicit StalledServer(pid_t pid) : pid(pid) { kill(pid, SIGSTOP); }
  ~StalledServer() { kill(pid, SIGCONT); }
  pid_t pid;
};

TEST_F(PulseAudioTest, AStalledServerLeavesTheRunningRecordingAlone) {
  pid_t server = sound_server_pid();
  ASSERT_GT(server, 0);
  auto device = host_.default_input_device();
  ASSERT_TRUE(device.has_value());
  std::atomic<int> buffers{0};
  std::atomic<bool> failed{false};
  auto stream = host_.build_input_stream(*device, {1, 48000, SampleKind::I16}, [&](const SampleBuffer&) { ++buffers; },
                                         [&](const std::string&) { failed = true; });
  ASSERT_TRUE(stream.has_value()) << stream.error();
  ASSERT_TRUE((*stream)->play().has_value());
  auto delivers_more = [&] {
    int seen = buffers;
    for (auto end = std::chrono::steady_clock::now() + kBound; std::chrono::steady_clock::now() < end;) {
      if (buffers > seen + 5) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  };
  ASSERT_TRUE(delivers_more());
  {
    // What the settings page and the microphone check ask meanwhile.
    StalledServer stalled(server);
    EXPECT_FALSE(input_device_names(host_).empty());
    EXPECT_TRUE(host_.default_input_device().has_value());
    EXPECT_TRUE(host_.default_input_format(*device).has_value());
    auto check = host_.build_input_stream(*device, {1, 48000, SampleKind::F32}, [](const SampleBuffer&) {},
                                          [](const std::string&) {});
    EXPECT_FALSE(check.has_value());  // the server never answered
  }
  EXPECT_TRUE(delivers_more());
  EXPECT_FALSE(failed);
  stream->reset();
}

TEST(PulseAudioWithoutServer, FailsInsteadOfWaiting) {
  ScopedEnv server("PULSE_SERVER", "unix:/nonexistent/dunra-test/native");
  PulseAudioHost host;
  EXPECT_FALSE(host.input_devices().has_value());
  EXPECT_FALSE(host.default_input_device().has_value());
  EXPECT_FALSE(host.build_input_stream({"x"}, {}, {}, {}).has_value());
  EXPECT_TRUE(input_device_names(host).empty());
}

TEST(PulseAudioWithoutServer, AServerThatNeverAnswersFailsTheStart) {
  // A socket that takes connections and never speaks.
  TempDir dir;
  std::string path = (dir.path() / "native").string();
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  ASSERT_EQ(listen(listener, 8), 0);
  ScopedEnv server("PULSE_SERVER", "unix:" + path);
  PulseAudioHost host;

  auto [ready_tx, ready_rx] = make_channel<AudioReady>(1);
  auto [commands_tx, commands_rx] = make_channel<AudioCommand>();
  std::thread worker(audio_worker, std::move(ready_tx), std::move(commands_rx), "",
                     make_shared_guarded<CaptureFormat>(), std::ref(host), std::ref(system_clock()));
  EXPECT_EQ(ready_rx.recv_timeout(kBound).first, RecvStatus::Value);
  auto [samples_tx, samples_rx] = make_channel<SampleBlock>();
  auto [report_tx, report_rx] = make_channel<StartReport>(1);
  commands_tx.send(AudioStart{std::move(samples_tx), std::move(report_tx)});
  auto [status, report] = report_rx.recv_timeout(kBound);
  ASSERT_EQ(status, RecvStatus::Value);
  EXPECT_FALSE(report->has_value());
  commands_tx.reset();
  worker.join();
  close(listener);
}

}  // namespace
}  // namespace dunra
