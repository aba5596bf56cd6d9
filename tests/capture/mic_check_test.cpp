#include "capture/mic_check.h"

#include <gtest/gtest.h>

#include <chrono>

#include "capture/audio_commands.h"
#include "core/app.h"
#include "fakes/fake_audio_host.h"
#include "fakes/fake_clock.h"
#include "fakes/inline_runtime.h"

namespace dunra {
namespace {

using namespace std::chrono_literals;
using H = FakeAudioHost;

const std::string kHead =
    "Vstupní zařízení: Built-in Microphone · USB Headset\n"
    "Systémový výchozí: Built-in Microphone\n";

class MicCheckTest : public ::testing::Test {
 protected:
  MicCheckTest() {
    host.devices = {{"mic", std::string("Built-in Microphone"), CaptureFormat{1, 48000, SampleKind::F32}},
                    {"usb", std::string("USB Headset"), CaptureFormat{2, 44100, SampleKind::I16}}};
    host.default_id = "mic";
  }
  std::string probe(const std::string& name) { return probe_microphone(host, clock, name); }

  FakeAudioHost host;
  FakeClock clock;
};

TEST_F(MicCheckTest, AWorkingMicrophoneGivesTheFullReport) {
  host.on_play = {H::bytes_of(std::vector<float>(48000, 0.25f)),
                  H::bytes_of(std::vector<float>(48000, -0.5f))};
  EXPECT_EQ(probe(""), kHead +
                           "Dunra používá: (systémový výchozí)\n"
                           "Konfigurace: 48000 Hz · 1 kanál(ů) · F32\n"
                           "\n📊 Za 2 s: 96000 vzorků · špička 0.500\n"
                           "✅ Mikrofon SNÍMÁ správně!");
  EXPECT_EQ(clock.sleeps(), std::vector<Clock::Duration>{2s});
  EXPECT_EQ(host.open_streams(), 0);
}

TEST_F(MicCheckTest, VerdictsByCountAndPeak) {
  struct Case {
    const char* what;
    std::vector<std::vector<std::byte>> played;
    std::string tail;
  };
  std::vector<Case> cases = {
      {"nothing arrives", {},
       "Za 2 s: 0 vzorků · špička 0.000\n❌ ŽÁDNÉ vzorky nedorazily — appka mikrofon nevidí "
       "(Nastavení zvuku / špatné zařízení)."},
      {"silence", {H::bytes_of<float>({0.001f, -0.0019f})},
       "Za 2 s: 2 vzorků · špička 0.002\n⚠️ Vzorky chodí, ale je TICHO — vybrané zařízení nic "
       "neslyší. Vyber v Nastavení jiný mikrofon."},
      {"a peak of exactly 0.002 is sound", {H::bytes_of<float>({0.002f})},
       "Za 2 s: 1 vzorků · špička 0.002\n✅ Mikrofon SNÍMÁ správně!"},
  };
  for (auto& c : cases) {
    host.on_play = c.played;
    std::string report = probe("");
    EXPECT_TRUE(report.ends_with(c.tail)) << c.what << ":\n" << report;
  }
}

TEST_F(MicCheckTest, AStereoDeviceCountsBothChannels) {
  host.on_play = {H::bytes_of<std::int16_t>({16384, 0, 0, -32768})};
  std::string report = probe("USB Headset");
  EXPECT_NE(report.find("Dunra používá: USB Headset\nKonfigurace: 44100 Hz · 2 kanál(ů) · I16\n"),
            std::string::npos);
  EXPECT_NE(report.find("Za 2 s: 4 vzorků · špička 1.000"), std::string::npos);
}

TEST_F(MicCheckTest, AnUnknownNameChecksTheDefaultButShowsTheName) {
  std::string report = probe("Gone Mic");
  EXPECT_NE(report.find("Dunra používá: Gone Mic\nKonfigurace: 48000 Hz · 1 kanál(ů) · F32\n"),
            std::string::npos);
  EXPECT_EQ(host.built.at(0).device_id, "mic");
}

TEST_F(MicCheckTest, EachFailureEndsTheReportWithItsLines) {
  const std::string used = "Dunra používá: (systémový výchozí)\n";
  const std::string config = "Konfigurace: 48000 Hz · 1 kanál(ů) · F32\n";

  host.build_failures = 1;
  EXPECT_EQ(probe(""), kHead + used + config +
                           "\n❌ Stream se NEVYTVOŘIL: build refused\n→ TOHLE je příčina. FakeAudio "
                           "nedokázal otevřít mikrofon (zkus jiné zařízení / restart).");

  host.play_failures = 1;
  EXPECT_EQ(probe(""), kHead + used + config + "\n❌ play selhal: play refused");
  EXPECT_EQ(host.open_streams(), 0);

  host.devices[0].format = CaptureFormat{1, 96000, SampleKind::I32};
  EXPECT_EQ(probe(""), kHead + used + "Konfigurace: 96000 Hz · 1 kanál(ů) · I32\n" +
                           "\n❌ Nepodporovaný formát vzorků: I32");

  host.devices[0].format = fail("no default config");
  EXPECT_EQ(probe(""), kHead + used +
                           "\n❌ default_input_format selhal: no default config\n→ Vyber v "
                           "Nastavení jiný mikrofon.");
  EXPECT_TRUE(clock.sleeps().empty());
}

TEST_F(MicCheckTest, NoInputDeviceAtAll) {
  host.devices.clear();
  host.default_id.reset();
  EXPECT_EQ(probe(""),
            "Vstupní zařízení: ❌ ŽÁDNÉ\n"
            "Systémový výchozí: —\n"
            "Dunra používá: (systémový výchozí)\n"
            "\n❌ Nenalezeno žádné vstupní zařízení.");
}

TEST_F(MicCheckTest, CommandsListDevicesAndCheckTheConfiguredOne) {
  host.devices.push_back({"usb-again", std::string("USB Headset"), CaptureFormat{}});
  host.devices.push_back({"broken", fail("unreadable"), CaptureFormat{}});
  host.on_play = {H::bytes_of<std::int16_t>({16384, 0})};
  InlineRuntime runtime;
  auto state = std::make_shared<DunraState>();
  state->config = make_shared_guarded<Config>();
  state->config->value.input_device = "USB Headset";
  App app;
  app.audio = &host;
  app.clock = &clock;
  app.runtime = &runtime;
  app.state = state;
  CommandTable table;
  register_audio_commands(table);

  const CommandSpec* list = table.find("list_input_devices");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->runs, CommandRuns::Main);
  EXPECT_EQ(list->handler(app, CommandArgs("list_input_devices", nlohmann::json::object())),
            CommandReply(nlohmann::ordered_json({"Built-in Microphone", "USB Headset"})));

  const CommandSpec* check = table.find("mic_check");
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(check->runs, CommandRuns::Async);
  auto reply = check->handler(app, CommandArgs("mic_check", nlohmann::json::object()));
  ASSERT_TRUE(reply.has_value());
  EXPECT_NE(reply->get<std::string>().find("Dunra používá: USB Headset\n"), std::string::npos);
  EXPECT_TRUE(reply->get<std::string>().ends_with("✅ Mikrofon SNÍMÁ správně!"));
  EXPECT_EQ(runtime.spawned_blocking(), 1);
}

}  // namespace
}  // namespace dunra
