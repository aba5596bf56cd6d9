#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "test_env.h"

namespace dunra {
namespace {

std::string output_of(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  std::array<char, 512> buffer{};
  while (pipe && fgets(buffer.data(), buffer.size(), pipe.get())) out += buffer.data();
  return out;
}

TEST(TestDesktop, HasItsOwnDisplay) { ASSERT_NE(std::getenv("DISPLAY"), nullptr); }

TEST(TestDesktop, HasPrivateFoldersAndSession) {
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR",
                           "DBUS_SESSION_BUS_ADDRESS", "PULSE_SERVER", "DUNRA_TEST_MIC_SINK"}) {
    ASSERT_NE(std::getenv(name), nullptr) << name;
  }
  struct stat info {};
  ASSERT_EQ(::stat(std::getenv("XDG_RUNTIME_DIR"), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_TRUE(std::string(std::getenv("HOME")).starts_with("/tmp/dunra-desktop."));
}

TEST(TestDesktop, TheVirtualMicrophoneIsTheDefaultSourceAndNoMonitor) {
  EXPECT_EQ(output_of("pactl get-default-source"), "virtual_mic\n");
  // Monitors are what a microphone list leaves out; the virtual one must not be one.
  auto monitor_of = output_of("pactl list sources | grep -A12 'Name: virtual_mic' | grep 'Monitor of Sink'");
  EXPECT_NE(monitor_of.find("n/a"), std::string::npos) << monitor_of;
}

TEST(TestDesktop, SpeechPlayedIntoTheSinkReachesTheMicrophone) {
  TempDir dir;
  auto wav = dir.path() / "speech.wav";
  auto recording = dir.path() / "recording.raw";
  ASSERT_EQ(std::system(("espeak-ng -v cs -w '" + wav.string() + "' 'Dobrý den, zkouška mikrofonu.'").c_str()), 0);
  // Plays the speech over and over while two seconds are recorded; every wait is bounded.
  auto script = dir.path() / "feed.sh";
  std::ofstream(script) << "(trap 'kill $p 2>/dev/null; wait $p; exit' TERM\n"
                        << " while :; do paplay --device=\"$DUNRA_TEST_MIC_SINK\" '" << wav.string()
                        << "' & p=$!; wait $p || exit; done) &\nplayer=$!\n"
                        << "timeout 20 sh -c \"parec --device=virtual_mic --raw --format=s16le --rate=16000 "
                        << "--channels=1 2>/dev/null | head -c 64000\" > '" << recording.string() << "'\n"
                        << "status=$?\nkill $player\nwait $player\nexit $status\n";
  ASSERT_EQ(std::system(("bash '" + script.string() + "'").c_str()), 0);

  std::ifstream in(recording, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 64000u);
  int peak = 0;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    auto sample = static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8));
    peak = std::max(peak, std::abs(static_cast<int>(sample)));
  }
  EXPECT_GT(peak, 1000) << "the recording is silent";
}

}  // namespace
}  // namespace dunra
