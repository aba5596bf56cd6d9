// The overlay and the onboarding pages in the real shell: the dock's states on a see-through
// window with its tones played without a gesture; the onboarding's steps and its meter fed by the
// test desktop's virtual microphone; each at scale 1 and 2 in languages with short and long
// words, with everything inside the window's size. Each case runs in a child, as GTK keeps the
// scale it started with.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "desktop/page_check.h"
#include "desktop/snapshot_pixel.h"

namespace dunra::desktop_test {
namespace {

std::map<std::string, PageCheck::Command> settings_reply(nlohmann::ordered_json cfg) {
  return {{"get_config", [cfg](const nlohmann::json&) -> CommandReply { return cfg; }}};
}

[[noreturn]] void finish(bool ok, const std::string& report) {
  std::fprintf(stderr, "%s%s\n", ok ? "ok" : "failed: ", ok ? "" : report.c_str());
  std::fflush(stderr);
  std::_Exit(ok ? 0 : 1);
}

// The parts of the dock that show, laid out in the overlay's 360 x 108 (less the 6 px around
// them), whatever room the test's window manager gives the window; the text line shows its
// whole text. Their names when they do not fit.
constexpr const char* kOverlayMisfits = R"JS(
  const shown = ['xbadge', 'dock', 'text'].map(el).filter((e) => getComputedStyle(e).display !== 'none');
  const boxes = shown.map((e) => e.getBoundingClientRect());
  const height = boxes.reduce((sum, r) => sum + r.height, 0) + 7 * (boxes.length - 1);
  const misfits = shown.filter((e, i) => boxes[i].width > 348).map((e) => e.id);
  if (height > 96) misfits.push('height ' + height);
  if (el('text').scrollHeight > el('text').clientHeight) misfits.push('text cut: ' + el('text').textContent);
  return misfits.join(', ')
)JS";

// The onboarding card within the 640 x 760 window (less the body's 30 px around it), and every
// part of the current step within the card's width. Their names when they do not fit.
constexpr const char* kOnboardingMisfits = R"JS(
  const card = el('card').getBoundingClientRect();
  const misfits = [...document.querySelectorAll('.step.active *')].filter((e) => {
    const r = e.getBoundingClientRect();
    return r.width > 0 && (r.left < card.left - 0.5 || r.right > card.right + 0.5);
  }).map((e) => e.id || e.className || e.tagName);
  if (card.width > 540.5 || card.height > 700.5) misfits.push('card ' + card.width + ' x ' + card.height);
  return misfits.join(', ')
)JS";

// Whether the page's parts fit (`misfits` is empty), noted in `report` under `what` when not.
bool fits(PageCheck& page, const char* misfits, const std::string& what, std::string& report) {
  std::string found = page.eval(misfits).get<std::string>();
  if (!found.empty()) report += what + " does not fit: " + found + "; ";
  return found.empty();
}

[[noreturn]] void overlay_states(const char* scale, const char* language) {
  setenv("GDK_SCALE", scale, 1);
  auto page = PageCheck::start("overlay", settings_reply({{"accent", "#D81E2B"}, {"ui_language", language},
                                                          {"interaction_sounds", true}}));
  if (!page) finish(false, "the overlay did not load");
  std::string report;
  bool ok = page->wait_for("document.documentElement.style.getPropertyValue('--accent') === '#D81E2B'");
  ok = page->wait_for(std::string("uiLang === '") + language + "'") && ok;
  const std::string suffix = std::string("-") + language + "-" + scale + "x";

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

  // Done: the green look, and the stop tone from an audio context that runs without a gesture
  // (its clock moves; it rests again after the tone).
  page->emit("dunra://state", "done");
  ok = page->wait_for("el('dock').className === 'dock done'") && ok;
  ok = page->wait_for("audioCtx && audioCtx.currentTime > 0") && ok;
  report += "audio " + page->eval("return audioCtx ? audioCtx.state + ' ' + audioCtx.currentTime : 'none'").dump() + "; ";
  auto done = page->snapshot("overlay-done" + suffix);
  dot = pixel_at(done, dot_x, dot_y, s);
  report += "done dot " + std::to_string(dot.r) + "," + std::to_string(dot.g) + "," + std::to_string(dot.b) + "; ";
  ok = dot.g > 150 && dot.r < 170 && ok;

  // The longest messages, and a translation badge, whole within the window.
  for (const char* code : {"saved", "auth", "billing"}) {
    page->emit("dunra://state", "error");
    page->emit("dunra://error", code);
    ok = page->wait_for("el('text').classList.contains('err')") && ok;
    ok = fits(*page, kOverlayMisfits, std::string("error ") + code, report) && ok;
    page->snapshot(std::string("overlay-error-") + code + suffix);
  }
  page->emit("dunra://state", "reconnect");
  ok = fits(*page, kOverlayMisfits, "reconnect", report) && ok;
  page->emit("dunra://state", "recording");
  page->emit("dunra://translate", nlohmann::ordered_json{{"code", "uk"}, {"flag", "UA"}, {"name", "Ukrajinština"},
                                                          {"name_en", "Ukrainian"}});
  page->emit("dunra://state", "cleanup");
  ok = page->wait_for("el('xbadge').classList.contains('show')") && ok;
  ok = fits(*page, kOverlayMisfits, "translation badge", report) && ok;
  page->snapshot("overlay-translate" + suffix);
  finish(ok, report);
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
  ok = fits(*page, kOnboardingMisfits, "language step", report) && ok;
  page->snapshot("onboarding-language" + suffix);
  ok = page->eval("go('sLogin'); el('onb-google').click(); return 0") == 0 && ok;
  ok = page->wait_for("!el('onb-continue').disabled") && ok;
  ok = fits(*page, kOnboardingMisfits, "sign-in step", report) && ok;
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
  ok = fits(*page, kOnboardingMisfits, "set-up step", report) && ok;
  page->snapshot("onboarding-setup" + suffix);
  finish(ok, report);
}

struct Look {
  const char* scale;
  const char* language;
};

class OverlayOnboardingPages : public ::testing::TestWithParam<Look> {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_P(OverlayOnboardingPages, OverlayStatesOnASeeThroughWindow) {
  EXPECT_EXIT(overlay_states(GetParam().scale, GetParam().language), ::testing::ExitedWithCode(0), "ok\n");
}

TEST_P(OverlayOnboardingPages, OnboardingStepsAndTheMeterOnTheMicrophone) {
  EXPECT_EXIT(onboarding_steps(GetParam().scale, GetParam().language), ::testing::ExitedWithCode(0), "ok\n");
}

// Czech and English, and German and Finnish for their long words.
INSTANTIATE_TEST_SUITE_P(ScalesAndLanguages, OverlayOnboardingPages,
                         ::testing::Values(Look{"1", "cs"}, Look{"2", "cs"}, Look{"1", "en"}, Look{"2", "en"},
                                           Look{"1", "de"}, Look{"2", "de"}, Look{"1", "fi"}, Look{"2", "fi"}),
                         [](const ::testing::TestParamInfo<Look>& info) {
                           return std::string(info.param.language) + "_scale" + info.param.scale;
                         });

}  // namespace
}  // namespace dunra::desktop_test
