#include "capture/audio_worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/data_dir.h"
#include "fakes/fake_audio_host.h"
#include "fakes/fake_clock.h"
#include "test_env.h"

namespace dunra {
namespace {

using namespace std::chrono_literals;
using H = FakeAudioHost;

// A bound on waits for the worker thread; never reached when the code is right.
constexpr auto kBound = 5s;

const CaptureFormat kMic{1, 48000, SampleKind::F32};
const CaptureFormat kUsb{2, 44100, SampleKind::I16};

struct Recording {
  Receiver<StartReport> report;
  Receiver<SampleBlock> samples;

  StartReport wait_report() {
    auto [status, value] = report.recv_timeout(kBound);
    EXPECT_EQ(status, RecvStatus::Value);
    return value.value_or(fail("no report"));
  }
  // Every block until the channel closes; fails the test when it stays open.
  std::vector<SampleBlock> blocks_until_closed() {
    std::vector<SampleBlock> out;
    for (;;) {
      auto [status, value] = samples.recv_timeout(kBound);
      if (status == RecvStatus::Value) {
        out.push_back(std::move(*value));
        continue;
      }
      EXPECT_EQ(status, RecvStatus::Closed) << "the sample channel stayed open";
      return out;
    }
  }
};

class AudioWorkerTest : public ::testing::Test {
 protected:
  AudioWorkerTest() {
    host.devices = {{"mic", std::string("Built-in Microphone"), kMic},
                    {"usb", std::string("USB Headset"), kUsb}};
    host.default_id = "mic";
  }
  ~AudioWorkerTest() override {
    commands_tx.reset();
    if (worker.joinable()) worker.join();
  }

  // Starts the worker and waits for its ready signal.
  void run(std::string device = "") {
    auto [ready_tx, ready_rx] = make_channel<AudioReady>(1);
    auto [tx, rx] = make_channel<AudioCommand>();
    commands_tx = std::move(tx);
    worker = std::thread(audio_worker, std::move(ready_tx), std::move(rx), std::move(device),
                         capture_format, std::ref(host), std::ref(clock));
    auto [status, value] = ready_rx.recv_timeout(kBound);
    ASSERT_EQ(status, RecvStatus::Value);
  }

  Recording start() {
    auto [samples_tx, samples_rx] = make_channel<SampleBlock>();
    auto [report_tx, report_rx] = make_channel<StartReport>(1);
    commands_tx.send(AudioStart{std::move(samples_tx), std::move(report_tx)});
    return {std::move(report_rx), std::move(samples_rx)};
  }

  CaptureFormat published() {
    std::lock_guard lock(capture_format->mutex);
    return capture_format->value;
  }

  std::string log_text() { return read_log_text(); }

  TempDir home;
  ScopedHome home_env{home.path().string()};
  FakeAudioHost host;
  FakeClock clock;
  Shared<CaptureFormat> capture_format = make_shared_guarded<CaptureFormat>();
  Sender<AudioCommand> commands_tx;
  std::thread worker;
};

TEST_F(AudioWorkerTest, PublishesTheDeviceFormatBeforeItIsReady) {
  run("USB Headset");
  EXPECT_EQ(published(), kUsb);
}

TEST_F(AudioWorkerTest, WithoutADeviceTheFormatStaysAndReadyIsStillSent) {
  host.devices.clear();
  run();
  EXPECT_EQ(published(), CaptureFormat{});
}

TEST_F(AudioWorkerTest, StartReportsTheOpenedFormatAndStopEndsTheSamples) {
  host.on_play = {H::bytes_of<float>({0.5f, -1.0f})};
  run();
  Recording rec = start();
  EXPECT_EQ(rec.wait_report(), StartReport(kMic));
  host.deliver(H::bytes_of<float>({1.0f}));
  commands_tx.send(AudioStop{});
  EXPECT_EQ(rec.blocks_until_closed(), (std::vector<SampleBlock>{{16383, -32767}, {32767}}));
  EXPECT_TRUE(clock.sleeps().empty());
}

TEST_F(AudioWorkerTest, StereoDeviceSendsItsFirstChannel) {
  host.on_play = {H::bytes_of<std::int16_t>({1, 2, 3, 4, 5})};
  run("USB Headset");
  Recording rec = start();
  EXPECT_EQ(rec.wait_report(), StartReport(kUsb));
  ASSERT_EQ(host.built.size(), 1u);
  EXPECT_EQ(host.built[0].device_id, "usb");
  EXPECT_EQ(host.built[0].format, kUsb);
  commands_tx.send(AudioStop{});
  EXPECT_EQ(rec.blocks_until_closed(), (std::vector<SampleBlock>{{1, 3, 5}}));
}

TEST_F(AudioWorkerTest, SecondAttemptComes350MillisecondsAfterAFailedOne) {
  host.build_failures = 1;
  run();
  Recording rec = start();
  EXPECT_EQ(rec.wait_report(), StartReport(kMic));
  EXPECT_EQ(host.builds, 2);
  EXPECT_EQ(clock.sleeps(), std::vector<Clock::Duration>{350ms});
  EXPECT_NE(log_text().find("audio: build_stream selhal (pokus 1): build refused"), std::string::npos);
}

TEST_F(AudioWorkerTest, AFailedPlayIsRetriedAndTheRefusedStreamReleased) {
  host.play_failures = 1;
  run();
  Recording rec = start();
  EXPECT_EQ(rec.wait_report(), StartReport(kMic));
  EXPECT_EQ(host.open_streams(), 1);
  EXPECT_NE(log_text().find("audio: play selhal"), std::string::npos);
}

TEST_F(AudioWorkerTest, UnsupportedKindFailsBothAttemptsAndClosesTheSamples) {
  const CaptureFormat i32{1, 96000, SampleKind::I32};
  host.devices[0].format = i32;
  run();
  Recording rec = start();
  EXPECT_FALSE(rec.wait_report().has_value());
  rec.blocks_until_closed();
  EXPECT_EQ(published(), i32);
  EXPECT_EQ(host.builds, 0);
  EXPECT_EQ(clock.sleeps(), std::vector<Clock::Duration>{350ms});
  std::string log = log_text();
  auto first = log.find("audio: build_stream selhal (pokus 1): nepodporovaný formát vzorků: I32");
  auto second = log.find("audio: build_stream selhal (pokus 2): nepodporovaný formát vzorků: I32");
  auto last = log.find("audio: start nahrávání selhal — mikrofon nedostupný");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  ASSERT_NE(last, std::string::npos);
  EXPECT_LT(first, second);
  EXPECT_LT(second, last);
}

TEST_F(AudioWorkerTest, NoDeviceAtAllFailsTheStart) {
  host.default_id.reset();
  host.devices.clear();
  run();
  Recording rec = start();
  EXPECT_FALSE(rec.wait_report().has_value());
  rec.blocks_until_closed();
  EXPECT_NE(log_text().find("audio: žádné vstupní zařízení"), std::string::npos);
}

TEST_F(AudioWorkerTest, StartWhileRecordingClosesTheOldChannelAndReleasesTheOldStream) {
  run();
  Recording first = start();
  EXPECT_TRUE(first.wait_report().has_value());
  Recording second = start();
  EXPECT_TRUE(second.wait_report().has_value());
  first.blocks_until_closed();
  EXPECT_EQ(host.open_streams(), 1);
  host.deliver(H::bytes_of<float>({0.0f}));
  commands_tx.send(AudioStop{});
  EXPECT_EQ(second.blocks_until_closed().size(), 1u);
}

TEST_F(AudioWorkerTest, StopReleasesTheStreamAndStopWithNothingRunningChangesNothing) {
  run();
  commands_tx.send(AudioStop{});
  Recording first = start();
  EXPECT_TRUE(first.wait_report().has_value());
  commands_tx.send(AudioStop{});
  commands_tx.send(AudioStop{});
  first.blocks_until_closed();
  Recording second = start();
  EXPECT_TRUE(second.wait_report().has_value());
  EXPECT_EQ(host.builds, 2);
  EXPECT_EQ(host.open_streams(), 1);
}

TEST_F(AudioWorkerTest, SetDeviceEndsTheRecordingAndSwitchesTheDevice) {
  run();
  Recording rec = start();
  EXPECT_TRUE(rec.wait_report().has_value());
  commands_tx.send(AudioSetDevice{"USB Headset"});
  rec.blocks_until_closed();
  Recording next = start();
  EXPECT_EQ(next.wait_report(), StartReport(kUsb));
  EXPECT_EQ(published(), kUsb);
  EXPECT_EQ(host.built.back().device_id, "usb");
}

TEST_F(AudioWorkerTest, UnknownOrPaddedNamesFallBackToTheDefault) {
  run("USB Headset");
  for (std::string name : {"No Such Device", " USB Headset", "   ", ""}) {
    commands_tx.send(AudioSetDevice{name});
    Recording rec = start();
    EXPECT_EQ(rec.wait_report(), StartReport(kMic)) << "'" << name << "'";
    EXPECT_EQ(published(), kMic);
    EXPECT_EQ(host.built.back().device_id, "mic");
  }
}

TEST_F(AudioWorkerTest, TheFirstOfTwoDevicesWithOneNameIsUsed) {
  host.devices.insert(host.devices.begin(), {"usb2", std::string("USB Headset"), kMic});
  run("USB Headset");
  Recording rec = start();
  EXPECT_TRUE(rec.wait_report().has_value());
  EXPECT_EQ(host.built.back().device_id, "usb2");
}

TEST_F(AudioWorkerTest, AStartNobodyWaitsForIsEndedAtOnce) {
  run();
  auto [samples_tx, samples_rx] = make_channel<SampleBlock>();
  auto [report_tx, report_rx] = make_channel<StartReport>(1);
  report_rx = Receiver<StartReport>();  // the waiting side gave up before the report came
  commands_tx.send(AudioStart{std::move(samples_tx), std::move(report_tx)});
  Recording rec{Receiver<StartReport>(), std::move(samples_rx)};
  rec.blocks_until_closed();
  EXPECT_NE(log_text().find("audio: start nahrávání nikdo nečeká — nahrávání ukončeno"),
            std::string::npos);
  Recording next = start();
  EXPECT_TRUE(next.wait_report().has_value());
  EXPECT_EQ(host.open_streams(), 1);
}

TEST_F(AudioWorkerTest, AStreamErrorKeepsTheChannelOpenUntilTheNextCommand) {
  run();
  Recording rec = start();
  EXPECT_TRUE(rec.wait_report().has_value());
  host.fail_streams("device vanished");
  auto [status, value] = rec.samples.try_recv();
  EXPECT_EQ(status, RecvStatus::Timeout);
  commands_tx.send(AudioStop{});
  rec.blocks_until_closed();
}

TEST_F(AudioWorkerTest, ClosingTheCommandChannelEndsTheWorkerAndItsRecording) {
  run();
  Recording rec = start();
  EXPECT_TRUE(rec.wait_report().has_value());
  commands_tx.reset();
  worker.join();
  rec.blocks_until_closed();
  EXPECT_EQ(host.open_streams(), 0);
}

}  // namespace
}  // namespace dunra
