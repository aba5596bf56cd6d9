// The overlay and the onboarding pages in the real shell: the dock's states on a see-through
// window with its tones played without a gesture, at scale 1 and 2; the onboarding's meter fed
// by the test desktop's virtual microphone. Each case runs in a child, as GTK keeps the scale it
// started with.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "desktop/page_check.h"

namespace dunra::desktop_test {
namespace {

std::map<std::string, PageCheck::Command> settings_reply(nlohmann::ordered_json cfg) {
  return {{"get_config", [cfg](const nlohmann::json&) -> CommandReply { return cfg; }}};
}

struct Pixel {
  int r = 0, g = 0, b = 0, a = 0;
};

// One pixel of a snapshot at logical (x, y), with the snapshot's scale, un-premultiplied.
Pixel pixel_at(const std::filesystem::path& png, int x, int y, int scale) {
  Pixel p;
  cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
  if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
    cairo_surface_flush(image);
    int px = x * scale, py = y * scale;
    if (px < cairo_image_surface_get_width(image) && py < cairo_image_surface_get_height(image)) {
      auto v = *reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(image) +
                                                       py * cairo_image_surface_get_stride(image) + px * 4);
      p.a = int(v >> 24);
      auto channel = [&](int shift) { return p.a ? int(((v >> shift) & 0xff) * 255 / p.a) : 0; };
      p.r = channel(16), p.g = channel(8), p.b = channel(0);
    }
  }
  cairo_surface_destroy(image);
  return p;
}

[[noreturn]] void finish(bool ok, const std::string& report) {
  std::fprintf(stderr, "%s%s\n", ok ? "ok" : "failed: ", ok ? "" : report.c_str());
  std::fflush(stderr);
  std::_Exit(ok ? 0 : 1);
}

[[noreturn]] void overlay_states(const char* scale) {
  setenv("GDK_SCALE", scale, 1);
  auto page = PageCheck::start("overlay", settings_reply({{"accent", "#D81E2B"}, {"ui_language", "cs"},
                                                          {"interaction_sounds", true}}));
  if (!page) finish(false, "the overlay did not load");
  std::string report;
  bool ok = page->wait_for("document.documentElement.style.getPropertyValue('--accent') === '#D81E2B'");
  const std::string suffix = std::string("-") + scale + "x";

  // Recording with a loud input: the bars stand tall, the dot is red, around the dock nothing.
  page->emit("dunra://state", "done");
  page->emit("dunra://state", "recording");
  for (int i = 0; i < 20; ++i) page->emit("dunra://level", 0.9);
  ok = page->wait_for("Math.max(...levels) > 1") && ok;
  ok = page->eval("return el('dock').className") == "dock" && ok;
  auto recording = page->snapshot("overlay-recording" + suffix);
  // The test window manager may give the window more room than the program does: the dot is
  // found where the page laid it out.
  int s = page->eval("return devicePixelRatio").get<int>();
  int dot_x = page->eval("const r = el('dot').getBoundingClientRect(); return Math.round(r.x + r.width / 2)").get<int>();
  int dot_y = page->eval("const r = el('dot').getBoundingClientRect(); return Math.round(r.y + r.height / 2)").get<int>();
  Pixel corner = pixel_at(recording, 2, 2, s), dot = pixel_at(recording, dot_x, dot_y, s);
  report += "recording scale " + std::to_string(s) + " corner alpha " + std::to_string(corner.a) + " dot " +
            std::to_string(dot.r) + "," + std::to_string(dot.g) + "," + std::to_string(dot.b) + "; ";
  ok = s == std::atoi(scale) && corner.a == 0 && dot.r > 150 && dot.g < 90 && ok;

  // Done: the green look, and the stop tone from an audio context that runs without a gesture.
  page->emit("dunra://state", "done");
  ok = page->wait_for("el('dock').className === 'dock done'") && ok;
  ok = page->wait_for("audioCtx && audioCtx.state === 'running'") && ok;
  report += "audio " + page->eval("return audioCtx ? audioCtx.state : 'none'").dump() + "; ";
  auto done = page->snapshot("overlay-done" + suffix);
  dot = pixel_at(done, dot_x, dot_y, s);
  report += "done dot " + std::to_string(dot.r) + "," + std::to_string(dot.g) + "," + std::to_string(dot.b) + "; ";
  ok = dot.g > 150 && dot.r < 170 && ok;

  // An error with its message, and a translation badge, for the eye.
  page->emit("dunra://state", "error");
  page->emit("dunra://error", "saved");
  ok = page->wait_for("el('text').classList.contains('err')") && ok;
  page->snapshot("overlay-error" + suffix);
  page->emit("dunra://state", "recording");
  page->emit("dunra://translate", nlohmann::ordered_json{{"code", "en"}, {"flag", "EN"}, {"name", "Angličtina"},
                                                          {"name_en", "English"}});
  page->emit("dunra://state", "cleanup");
  ok = page->wait_for("el('xbadge').classList.contains('show')") && ok;
  page->snapshot("overlay-translate" + suffix);
  finish(ok, report);
}

class OverlayOnboardingPages : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(OverlayOnboardingPages, OverlayStatesOnASeeThroughWindowAtScaleOne) {
  EXPECT_EXIT(overlay_states("1"), ::testing::ExitedWithCode(0), "ok\n");
}

TEST_F(OverlayOnboardingPages, OverlayStatesOnASeeThroughWindowAtScaleTwo) {
  EXPECT_EXIT(overlay_states("2"), ::testing::ExitedWithCode(0), "ok\n");
}

[[noreturn]] void onboarding_steps(const char* scale, const char* language) {
  setenv("GDK_SCALE", scale, 1);
  const char* sink = std::getenv("DUNRA_TEST_MIC_SINK");
  if (!sink) finish(false, "runs inside scripts/test-desktop");
  auto commands = settings_reply({{"accent", "#D81E2B"}, {"ui_language", language}, {"language", "cs"},
                                  {"hotkey", "F8"}, {"onboarded", false}});
  commands["auth_google_start"] = [](const nlohmann::json&) -> CommandReply { return nlohmann::ordered_json("s"); };
  commands["auth_poll"] = [](const nlohmann::json&) -> CommandReply {
    return nlohmann::ordered_json{{"status", "verified"}, {"email", "jana@example.cz"}};
  };
  auto page = PageCheck::start("onboarding", commands);
  if (!page) finish(false, "the onboarding did not load");
  std::string report;
  const std::string suffix = std::string("-") + language + "-" + scale + "x";
  bool ok = page->wait_for(std::string("document.documentElement.lang === '") + language + "'");
  page->snapshot("onboarding-language" + suffix);
  ok = page->eval("el('onb-google').click(); return 0") == 0 && ok;
  ok = page->wait_for("!el('onb-continue').disabled") && ok;
  page->snapshot("onboarding-sign-in" + suffix);

  // The meter on the real microphone: silence first, then a tone played into the virtual one.
  ok = page->wait_for("el('s1').classList.contains('active') && micActive", 15s) && ok;
  page->eval("window.loudest = 0; setInterval(() => { loudest = Math.max(loudest, rms()); }, 20); return 0");
  Child tone({"sh", "-c", std::string("sox -n -r 48000 -c 1 -b 16 -t wav - synth 2 sine 440 vol 0.5 | paplay --device=") +
                              sink},
             {});
  ok = page->wait_for("loudest > 0.2", 10s) && ok;
  report += "loudest " + page->eval("return loudest").dump() + " status " +
            page->eval("return el('mic-status').className").dump() + "; ";
  ok = page->eval("return el('mic-status').className") == "mic-status ok" && ok;
  page->snapshot("onboarding-setup" + suffix);
  finish(ok, report);
}

TEST_F(OverlayOnboardingPages, OnboardingMeterHearsTheMicrophoneAtScaleOne) {
  EXPECT_EXIT(onboarding_steps("1", "cs"), ::testing::ExitedWithCode(0), "ok\n");
}

TEST_F(OverlayOnboardingPages, OnboardingInEnglishAtScaleTwo) {
  EXPECT_EXIT(onboarding_steps("2", "en"), ::testing::ExitedWithCode(0), "ok\n");
}

}  // namespace
}  // namespace dunra::desktop_test
