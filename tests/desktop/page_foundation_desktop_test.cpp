// The page foundation in the real engine: WebKitGTK has what the theme needs, both fonts load
// from the embedded assets, an icon is drawn through its mask, and the accent reaches the page.
#include <cairo.h>
#include <gtest/gtest.h>

#include "desktop/page_check.h"

namespace dunra::desktop_test {
namespace {

std::map<std::string, PageCheck::Command> accent_config(const std::string& accent) {
  return {{"get_config", [accent](const nlohmann::json&) -> CommandReply {
             return nlohmann::ordered_json{{"accent", accent}, {"ui_language", "cs"}};
           }}};
}

struct Counts {
  int green = 0;
  int other = 0;
};

// The pixels of a snapshot inside the box (x, y, size, size): pure green ones and the rest.
Counts count_green(const std::filesystem::path& png, int x0, int y0, int size) {
  Counts counts;
  cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    return counts;
  }
  cairo_surface_flush(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  int stride = cairo_image_surface_get_stride(image);
  for (int y = y0; y < y0 + size && y < cairo_image_surface_get_height(image); ++y) {
    for (int x = x0; x < x0 + size && x < cairo_image_surface_get_width(image); ++x) {
      auto pixel = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
      std::uint32_t rgb = pixel & 0xffffff;
      (rgb == 0x00ff00 ? counts.green : counts.other)++;
    }
  }
  cairo_surface_destroy(image);
  return counts;
}

TEST(PageFoundationDesktop, TheEngineHasWhatTheThemeNeeds) {
  auto page = PageCheck::start("menu", accent_config("#FFD400"));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->eval("return ["
                       "CSS.supports('color', 'color-mix(in srgb, red 50%, transparent)'),"
                       "CSS.supports('color', 'oklch(62% 0.2 25)'),"
                       "CSS.supports('mask-image', 'url(icons/ui/mic.svg)') || "
                       "  CSS.supports('-webkit-mask-image', 'url(icons/ui/mic.svg)'),"
                       "CSS.supports('-webkit-mask-size', 'contain')]"),
            (nlohmann::json{true, true, true, true}));
  // The accent from get_config with the menu's contrast flip, and a derived tone that follows it.
  ASSERT_TRUE(page->wait_for("document.documentElement.style.getPropertyValue('--accent') === '#FFD400'"));
  EXPECT_EQ(page->eval("return getComputedStyle(document.documentElement).getPropertyValue('--on-accent').trim()"),
            "#1A0E0E");
  nlohmann::json hover = page->eval(
      "const probe = document.createElement('i'); probe.style.color = 'var(--accent-h)'; document.body.append(probe);"
      "const yellow = getComputedStyle(probe).color; applyAccent('#2563EB');"
      "const blue = getComputedStyle(probe).color; probe.remove(); return [yellow, blue]");
  EXPECT_NE(hover[0], hover[1]) << hover;
}

TEST(PageFoundationDesktop, BothFontsLoadFromTheEmbeddedAssets) {
  auto page = PageCheck::start("settings", {});
  ASSERT_TRUE(page);
  // Basic Latin and Central European letters: each family's two files.
  nlohmann::json loaded = page->eval(
      "const text = 'Dunra Řeč žluťoučký';"
      "await document.fonts.load('16px \"DM Sans\"', text);"
      "await document.fonts.load('800 16px \"Bricolage Grotesque\"', text);"
      "return { dm: document.fonts.check('16px \"DM Sans\"', text),"
      "         bricolage: document.fonts.check('800 16px \"Bricolage Grotesque\"', text),"
      "         faces: [...document.fonts].map((f) => f.family.replaceAll('\"', '') + ' ' + f.status).sort() }");
  EXPECT_EQ(loaded["dm"], true) << loaded;
  EXPECT_EQ(loaded["bricolage"], true) << loaded;
  EXPECT_EQ(loaded["faces"], (nlohmann::json{"Bricolage Grotesque loaded", "Bricolage Grotesque loaded",
                                             "DM Sans loaded", "DM Sans loaded"}));
}

// The pages' content policy as the engine applies it to our own scheme: the page's own script
// file runs, while a script or a connection from elsewhere and an injected inline script do not.
TEST(PageFoundationDesktop, TheContentPolicyHoldsInTheEngine) {
  auto page = PageCheck::start("menu", {});
  ASSERT_TRUE(page);
  nlohmann::json seen = page->eval(
      "const violations = [];"
      "document.addEventListener('securitypolicyviolation', (e) => violations.push(e.effectiveDirective));"
      "const fetched = await fetch('http://127.0.0.1:9/').then(() => 'fetched', () => 'refused');"
      "const script = await new Promise((resolve) => {"
      "  const s = Object.assign(document.createElement('script'), { src: 'http://127.0.0.1:9/x.js' });"
      "  s.onload = () => resolve('loaded'); s.onerror = () => resolve('refused'); document.body.append(s); });"
      "document.body.append(Object.assign(document.createElement('script'), { textContent: 'window.inlineRan = true' }));"
      "await new Promise((r) => setTimeout(r, 200));"
      "return { fetched, script, inline: window.inlineRan === true, own: DunraI18n.available.length > 1,"
      "         violations: violations.map((d) => d.replace(/-elem$/, '')).sort() }");
  EXPECT_EQ(seen, (nlohmann::json{{"fetched", "refused"}, {"script", "refused"}, {"inline", false}, {"own", true},
                                  {"violations", {"connect-src", "script-src", "script-src"}}}));
}

TEST(PageFoundationDesktop, AnIconIsDrawnThroughItsMask) {
  auto page = PageCheck::start("onboarding", {});
  ASSERT_TRUE(page);
  page->eval(
      "const icon = document.createElement('span');"
      "icon.className = 'ico-svg ui-ico';"
      "icon.style.cssText = 'position:fixed;left:0;top:0;width:96px;height:96px;color:#00ff00;z-index:9;"
      "-webkit-mask-image:url(icons/ui/mic.svg);mask-image:url(icons/ui/mic.svg)';"
      "document.body.append(icon); return 0");
  // The mask file loads on its own time: without it the box would be all green or all page.
  Counts counts;
  ASSERT_TRUE(spin_until([&] {
    auto png = page->snapshot("onboarding-mic-mask");
    counts = count_green(png, 0, 0, 96);
    return counts.green > 300 && counts.other > 3000;
  }, 10s)) << counts.green << " green, " << counts.other << " other";
}

// The four pages as the windows show them, for a look at build/snapshots/*.png.
TEST(PageFoundationDesktop, EveryPageTakesASnapshot) {
  for (const char* label : {"menu", "settings", "onboarding", "overlay"}) {
    SCOPED_TRACE(label);
    auto page = PageCheck::start(label, accent_config("#2563EB"));
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->wait_for("document.documentElement.style.getPropertyValue('--accent') === '#2563EB' || "
                               "document.documentElement.dataset.page === 'settings'"));
    EXPECT_EQ(page->eval("return document.title"), "Dunra");
    if (std::string(label) != "settings") {
      EXPECT_EQ(page->calls().front().first, "get_config");
    }
    auto png = page->snapshot(std::string(label) + "-page");
    ASSERT_FALSE(png.empty());
    EXPECT_GT(std::filesystem::file_size(png), 100u);
  }
}

}  // namespace
}  // namespace dunra::desktop_test
