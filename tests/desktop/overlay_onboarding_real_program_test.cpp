// The overlay and the onboarding pages in the real program, driven by its own core: a dictation
// with F8 held shows the dock recording the live level and then done; at the first start the
// onboarding's meter hears the virtual microphone. Both are read in the pages through the probe
// and in snapshots of their windows.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <nlohmann/json.hpp>

#include "core/settings_file.h"
#include "desktop/dictation_desktop_support.h"
#include "desktop/page_probe.h"
#include "desktop/program_in_home.h"
#include "desktop/snapshot_pixel.h"
#include "fakes/fake_http_server.h"

namespace dunra::desktop_test {
namespace {

constexpr const char* kSpoken = "dobrý den, tohle je zkouška plovoucího okna během diktování";

// The dot's colour in a snapshot of the overlay, found where the page laid the dot out.
Pixel dot_in(PageProbe& probe, const std::filesystem::path& png) {
  nlohmann::json at = probe.eval("overlay",
                                 "const r = el('dot').getBoundingClientRect();"
                                 "return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2), devicePixelRatio]");
  if (!at.is_array()) return {};
  return pixel_at(png, at[0].get<int>(), at[1].get<int>(), at[2].get<int>());
}

std::string describe(const Pixel& p) {
  return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + " alpha " +
         std::to_string(p.a);
}

TEST(OverlayInTheRealProgram, HeldHotkeyShowsTheLiveLevelThenDoneAfterThePaste) {
  ASSERT_TRUE(display_ready(10s));
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  const char* sink = std::getenv("DUNRA_TEST_MIC_SINK");
  ASSERT_TRUE(sink) << "runs inside scripts/test-desktop";
  FakeHttpServer service;
  service.on("/api/dunra/transcribe", FakeHttpReply::json(200, nlohmann::json{{"text", kSpoken}}.dump()));
  Config config = service_upload_config(service.base_url());
  DictatingProgram dunra(config, DUNRA_PROBE_BINARY);
  ASSERT_TRUE(dunra.token_stored());
  std::filesystem::path speech = dunra.home() / "speech.wav";
  ASSERT_TRUE(make_speech(speech, kSpoken));

  FocusedEntry target;
  ASSERT_TRUE(target.focus(5s));
  ASSERT_TRUE(dunra.start()) << dunra.logs();
  ASSERT_TRUE(target.focus(5s));
  PageProbe probe(dunra.probe_socket());
  ASSERT_TRUE(probe.wait_until_loaded("overlay"))
      << dunra.logs();
  ASSERT_TRUE(probe.wait_for("overlay", "document.visibilityState === 'hidden'")) << "the overlay shows before F8";

  // While the key is down: the window is shown, the dock has its recording look and the bars
  // stand up with the level of the speech.
  std::filesystem::path recording;
  nlohmann::json held_look;
  ASSERT_TRUE(dictate_with_f8(sink, speech, HotkeyMode::Hold, [&] {
    EXPECT_TRUE(probe.wait_for("overlay",
                               "document.visibilityState === 'visible' && mode === 'recording' && "
                               "Math.max(...levels) > 0.8",
                               10s))
        << probe.eval("overlay", "return [document.visibilityState, mode, target, levels]").dump() << "\n"
        << dunra.logs();
    held_look = probe.eval("overlay", "return [el('dock').className, el('text').textContent]");
    recording = probe.snapshot("overlay", "real-overlay-recording");
  }));
  EXPECT_EQ(held_look, nlohmann::json::array({"dock", ""}));
  ASSERT_FALSE(recording.empty());
  Pixel red = dot_in(probe, recording);
  EXPECT_TRUE(red.r > 150 && red.g < 90 && red.a > 200) << describe(red);
  EXPECT_EQ(pixel_at(recording, 2, 2, 1).a, 0) << "the window around the dock is see-through";

  // The text reaches the entry; the core hides the dock and then tells the page "done".
  EXPECT_TRUE(spin_until([&] { return target.text() == kSpoken; }, 30s))
      << "the entry holds '" << target.text() << "'\n" << dunra.logs();
  ASSERT_TRUE(probe.wait_for("overlay", "mode === 'done' && el('dock').className === 'dock done'", 10s))
      << probe.eval("overlay", "return [mode, el('dock').className]").dump();
  std::filesystem::path done = probe.snapshot("overlay", "real-overlay-done");
  ASSERT_FALSE(done.empty());
  Pixel green = dot_in(probe, done);
  EXPECT_TRUE(green.g > 150 && green.r < 170 && green.a > 200) << describe(green);
}

TEST(OnboardingInTheRealProgram, AtTheFirstStartItsMeterHearsTheVirtualMicrophone) {
  ASSERT_TRUE(display_ready(10s));
  const char* sink = std::getenv("DUNRA_TEST_MIC_SINK");
  ASSERT_TRUE(sink) << "runs inside scripts/test-desktop";
  Config config = default_config();
  ASSERT_FALSE(config.onboarded);
  ProgramInHome dunra(config_to_value(config).dump(2), DUNRA_PROBE_BINARY);
  std::filesystem::path speech = dunra.home() / "speech.wav";
  ASSERT_TRUE(make_speech(speech, kSpoken));
  ASSERT_TRUE(dunra.start_and_wait_until_ready()) << dunra.logs();
  PageProbe probe(dunra.probe_socket());
  ASSERT_TRUE(probe.wait_for("onboarding", "location.protocol === 'dunra:' && document.readyState === 'complete' && document.visibilityState === 'visible'",
                             20s))
      << dunra.logs();

  // Past the sign-in, which needs the service: the set-up step asks the real microphone, and
  // the meter samples it every frame from then on.
  ASSERT_EQ(probe.eval("onboarding",
                       "const next = el('onb-continue'); next.disabled = false; next.click();"
                       "return document.querySelector('.step.active').id"),
            "s1");
  ASSERT_TRUE(probe.wait_for("onboarding", "micActive && el('mic-status').className === 'mic-status ok'", 15s))
      << probe.eval("onboarding", "return el('mic-status').textContent").dump() << "\n" << dunra.logs();
  nlohmann::json silence = probe.eval(
      "onboarding",
      "let most = 0;"
      "for (let i = 0; i < 25; i++) { most = Math.max(most, rms()); await new Promise((r) => setTimeout(r, 20)); }"
      "return most");
  EXPECT_TRUE(silence.is_number() && silence.get<double>() < 0.05) << "heard in silence: " << silence.dump();
  probe.eval("onboarding",
             "window.loudest = 0; window.steadiest = 0;"
             "setInterval(() => { loudest = Math.max(loudest, rms()); steadiest = Math.max(steadiest, vol); }, 20);"
             "return 0");

  Child playing({"paplay", std::string("--device=") + sink, speech.string()}, {});
  EXPECT_TRUE(probe.wait_for("onboarding", "loudest > 0.2 && steadiest > 0.1", 10s))
      << probe.eval("onboarding", "return [loudest, steadiest]").dump();
  EXPECT_TRUE(probe.wait_for("onboarding", "parseFloat(el('mic-circle').style.transform.slice(6)) > 1.02", 10s))
      << probe.eval("onboarding", "return el('mic-circle').style.transform").dump();
  EXPECT_FALSE(probe.snapshot("onboarding", "real-onboarding-meter").empty());
  EXPECT_EQ(playing.wait_exit(20s), 0);
}

// Script run in any of the program's pages could record the room: only the onboarding's window,
// whose meter needs it, may have the microphone.
TEST(OnboardingInTheRealProgram, OnlyItsWindowGetsTheMicrophone) {
  ASSERT_TRUE(display_ready(10s));
  ASSERT_TRUE(std::getenv("DUNRA_TEST_MIC_SINK")) << "runs inside scripts/test-desktop";
  ProgramInHome dunra(config_to_value(default_config()).dump(2), DUNRA_PROBE_BINARY);
  ASSERT_TRUE(dunra.start_and_wait_until_ready()) << dunra.logs();
  PageProbe probe(dunra.probe_socket());
  const std::string ask =
      "try {"
      "  const stream = await navigator.mediaDevices.getUserMedia({ audio: true });"
      "  stream.getTracks().forEach((t) => t.stop());"
      "  return 'granted';"
      "} catch (e) { return e.name; }";
  // Shown, each: a hidden page's request waits until its page is visible.
  for (const char* window : {"menu", "settings", "overlay", "onboarding"}) {
    ASSERT_TRUE(probe.show(window)) << window;
    ASSERT_TRUE(probe.wait_until_loaded(window)) << window << "\n" << dunra.logs();
    EXPECT_EQ(probe.eval(window, ask), std::string_view(window) == "onboarding" ? "granted" : "NotAllowedError")
        << window;
  }
}

}  // namespace
}  // namespace dunra::desktop_test
