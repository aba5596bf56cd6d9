// The settings page in the real program: a hotkey captured in the page and saved starts the next
// dictation while the old key no longer does, and an accent chosen and saved recolours the main
// window and the overlay; every tab laid out at the usual and the smallest window size in short
// and long languages, with nothing running out of its box, the notice beside Save included.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "desktop/dictation_desktop_support.h"
#include "desktop/page_check.h"
#include "desktop/page_probe.h"
#include "desktop/page_user.h"
#include "fakes/fake_http_server.h"

namespace dunra::desktop_test {
namespace {

constexpr const char* kSpoken = "ahoj jak se dnes máš";
constexpr const char* kCleaned = "Ahoj, jak se dnes máš?";

// Whether the settings window of `pid` is shown.
bool settings_shown(pid_t pid) {
  for (const XWindow& w : windows_of(pid)) {
    if (w.mapped && w.title == "Dunra — Nastavení") return true;
  }
  return false;
}

// Shows the settings window through the command the pages call (from the overlay's page, the one
// loaded at start-up), and waits until its page, loaded at that first show, has the stored settings.
bool open_settings(PageProbe& probe, pid_t pid) {
  if (!probe.wait_until_loaded("overlay")) return false;
  probe.eval("overlay", "invoke('open_settings'); return 0");
  return spin_until([&] { return settings_shown(pid); }, 10s) &&
         probe.wait_for("settings", "typeof loadSucceeded !== 'undefined' && loadSucceeded", 20s);
}

nlohmann::json stored_config(const std::filesystem::path& data_dir) {
  return nlohmann::json::parse(read_text(data_dir / "config.json"), nullptr, false);
}

TEST(SettingsPageDesktop, AHotkeyCapturedAndSavedInThePageDictatesAndTheOldOneNoLonger) {
  ASSERT_TRUE(display_ready(10s));
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  const char* sink = std::getenv("DUNRA_TEST_MIC_SINK");
  ASSERT_TRUE(sink) << "runs inside scripts/test-desktop";
  FakeHttpServer service;
  service.on("/api/dunra/transcribe", FakeHttpReply::json(200, nlohmann::json{{"text", kSpoken}}.dump()));
  service.on("/api/dunra/cleanup", FakeHttpReply::json(200, nlohmann::json{{"text", kCleaned}}.dump()));
  Config config = service_upload_config(service.base_url());
  config.cleanup = true;
  DictatingProgram dunra(config, DUNRA_PROBE_BINARY);  // hotkey F8
  ASSERT_TRUE(dunra.token_stored());
  std::filesystem::path speech = dunra.home() / "speech.wav";
  ASSERT_TRUE(make_speech(speech, kSpoken));
  FocusedEntry target;
  ASSERT_TRUE(target.focus(5s));
  ASSERT_TRUE(dunra.start()) << dunra.logs();
  PageProbe probe(dunra.probe_socket());
  pid_t pid = dunra.pid();

  // F7 captured by the button and saved.
  ASSERT_TRUE(open_settings(probe, pid)) << dunra.logs();
  ASSERT_EQ(probe.eval("settings", "return el('hotkey').textContent"), "F8");
  // Pressed through the page's own events: a pointer click with xdotool lands on whatever window
  // is on top at that point, which on the shared test desktop may be another test's.
  ASSERT_EQ(probe.eval("settings", pressing("#hotkey")), "");
  ASSERT_TRUE(probe.wait_for("settings", "capturing && el('hotkey').classList.contains('cap')")) << dunra.logs();
  ASSERT_EQ(run({"xdotool", "key", "F7"}, 5s), 0);
  ASSERT_TRUE(probe.wait_for("settings", "!capturing && el('hotkey').textContent === 'F7'"))
      << probe.eval("settings", "return el('hotkey').textContent") << dunra.logs();
  ASSERT_EQ(probe.eval("settings", pressing("#save")), "");
  ASSERT_TRUE(spin_until([&] { return stored_config(dunra.data_dir()).value("hotkey", "") == "F7"; }, 10s))
      << read_text(dunra.data_dir() / "config.json");
  EXPECT_TRUE(spin_until([&] { return !settings_shown(pid); }, 10s));

  // The old key first: had it still dictated, its upload would come before the new key's.
  ASSERT_TRUE(target.focus(5s));
  EXPECT_FALSE(dictate_with_key("F8", sink, speech)) << "the old key still records\n" << dunra.logs();
  ASSERT_TRUE(dictate_with_key("F7", sink, speech));
  bool pasted = spin_until([&] { return target.text() == kCleaned; }, 30s);
  EXPECT_TRUE(pasted) << "the entry holds '" << target.text() << "'\n" << dunra.logs();
  EXPECT_TRUE(spin_until([&] { return history_holds(dunra.data_dir() / "history.json", kCleaned); }, 10s));
  EXPECT_EQ(service.requests("POST", "/api/dunra/transcribe").size(), 1u) << dunra.logs();
  EXPECT_EQ(target.text(), kCleaned);
}

// The accent as the page shows it: its custom property and the colour it gives an element.
constexpr const char* kAccentShown =
    "const mark = document.createElement('i'); mark.style.color = 'var(--accent)'; document.body.append(mark);"
    "const shown = [getComputedStyle(document.documentElement).getPropertyValue('--accent').trim(),"
    "               getComputedStyle(mark).color];"
    "mark.remove(); return shown";

TEST(SettingsPageDesktop, AnAccentChosenAndSavedRecoloursTheMainWindowAndTheOverlay) {
  ASSERT_TRUE(display_ready(10s));
  FakeHttpServer service;  // the main window's own calls stay on this machine
  Config config = default_config();
  config.onboarded = true;
  config.backend_url = service.base_url();
  config.accent = "#D81E2B";
  ProgramInHome dunra(config_to_value(config).dump(2), DUNRA_PROBE_BINARY);
  ASSERT_TRUE(dunra.start_and_wait_until_ready()) << dunra.logs();
  PageProbe probe(dunra.probe_socket());
  pid_t pid = dunra.pid();
  const nlohmann::json before = {"#D81E2B", "rgb(216, 30, 43)"};
  const nlohmann::json after = {"#16A34A", "rgb(22, 163, 74)"};
  for (const char* window : {"menu", "overlay"}) {
    EXPECT_TRUE(probe.wait_until_loaded(window)) << window;
    EXPECT_TRUE(spin_until([&] { return probe.eval(window, kAccentShown) == before; }, 10s))
        << window << ": " << probe.eval(window, kAccentShown);
  }

  ASSERT_TRUE(open_settings(probe, pid)) << dunra.logs();
  probe.eval("settings", "document.querySelector('.navitem[data-tab=appearance]').click(); return 0");
  ASSERT_TRUE(probe.wait_for("settings", "el('tab-appearance').classList.contains('active')"));
  probe.eval("settings", "document.querySelector(\".sw[data-hex='#16A34A']\").click(); return 0");
  ASSERT_TRUE(probe.wait_for("settings", "accentValue === '#16A34A'"));
  // Chosen but not saved: the other windows keep the stored colour.
  EXPECT_EQ(probe.eval("menu", kAccentShown), before);
  probe.eval("settings", "el('save').click(); return 0");

  for (const char* window : {"menu", "overlay"}) {
    EXPECT_TRUE(spin_until([&] { return probe.eval(window, kAccentShown) == after; }, 10s))
        << window << ": " << probe.eval(window, kAccentShown) << dunra.logs();
  }
  EXPECT_EQ(probe.eval("menu", "return getComputedStyle(document.querySelector('.brand .tag')).color"),
            "rgb(22, 163, 74)");
  EXPECT_EQ(stored_config(dunra.data_dir()).value("accent", ""), "#16A34A");
}

// What runs out of its box in the shown tab, the sidebar and the action bar: an element whose
// content is wider than it (cut or scrolling), one that reaches past the main area's right
// edge, or a main area that scrolls sideways. A select may shorten its entry with an ellipsis:
// its list shows the entry whole.
constexpr const char* kSpills = R"(
  const main = document.querySelector('main');
  const right = main.getBoundingClientRect().right + 0.5;
  const spills = [];
  if (main.scrollWidth > main.clientWidth) spills.push('main scrolls sideways');
  const name = (e) => e.id || e.dataset.t || e.className || e.tagName;
  for (const root of document.querySelectorAll('.tab-content.active, .actions, .side')) {
    for (const e of [root, ...root.querySelectorAll('*')]) {
      if (!e.getClientRects().length) continue;
      if (e.clientWidth > 0 && e.scrollWidth > e.clientWidth + 1 && !e.matches('select')) spills.push('cut: ' + name(e));
      if (!root.matches('.side') && e.getBoundingClientRect().right > right) spills.push('past the edge: ' + name(e));
    }
  }
  return spills)";

TEST(SettingsPageDesktop, EveryTabFitsItsWindowAtTheUsualAndTheSmallestSize) {
  nlohmann::ordered_json stored{{"accent", "#D81E2B"}, {"ui_language", "cs"}, {"language", "cs"},
                                {"hotkey", "Ctrl+Alt+Shift+F12"}, {"asr", "local"}};
  auto page = PageCheck::start(
      "settings", {{"get_config", [stored](const nlohmann::json&) -> CommandReply { return stored; }},
                   {"list_input_devices", [](const nlohmann::json&) -> CommandReply {
                      return nlohmann::ordered_json{"Built-in Audio Analog Stereo", "USB Mic"};
                    }},
                   {"local_status", [](const nlohmann::json&) -> CommandReply {
                      return nlohmann::ordered_json{{"ready", false}};
                    }}});
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->wait_for("loadSucceeded"));
  // The Fn key alone is no hotkey on this system: its hint stays away.
  EXPECT_EQ(page->eval("return el('hotkey-mac-hint').hidden"), true);

  // This window manager shows a dialog at the size the program asks for.
  GtkWindow* window = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(page->view())));
  gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
  // The window outlives the test, as in the program; hidden, it takes no later test's focus.
  std::unique_ptr<GtkWidget, void (*)(GtkWidget*)> hide_at_end(GTK_WIDGET(window), gtk_widget_hide);
  for (auto [width, height] : {std::pair{760, 600}, std::pair{500, 420}}) {
    gtk_widget_hide(GTK_WIDGET(window));
    gtk_window_resize(window, width, height);
    gtk_widget_show(GTK_WIDGET(window));
    ASSERT_TRUE(page->wait_for("innerWidth === " + std::to_string(width) + " && innerHeight === " +
                               std::to_string(height)))
        << page->eval("return [innerWidth, innerHeight]");
    for (const char* language : {"cs", "en", "de", "fi", "el"}) {
      page->eval(std::string("el('ui_language').value = '") + language +
                 "'; el('ui_language').dispatchEvent(new Event('change')); return 0");
      ASSERT_TRUE(page->wait_for(std::string("document.documentElement.lang === '") + language + "'"));
      for (const char* tab : {"general", "transcription", "privacy", "appearance", "account"}) {
        page->eval(std::string("document.querySelector('.navitem[data-tab=") + tab + "]').click(); return 0");
        // The tab has faded in.
        page->eval("const shown = document.querySelector('.tab-content.active');"
                   "await Promise.all(shown.getAnimations().map((a) => a.finished)); return 0");
        std::string at = std::string(tab) + "-" + language + "-" + std::to_string(width) + "x" + std::to_string(height);
        EXPECT_FALSE(page->snapshot("settings-" + at).empty()) << at;
        EXPECT_EQ(page->eval(kSpills), nlohmann::json::array()) << at;
      }
      // The notice beside Save with the saved line, then with an error holding a path.
      for (const char* notice : {"t('settings.saved')", "failureText(kError), 'var(--accent)'"}) {
        page->eval(std::string("const kError = '/home/jarmila/.config/dunra/nastaveni-a-predvolby/settings.json.tmp: "
                               "Permission denied (os error 13)'; setNotice(") + notice + "); return 0");
        std::string at = std::string("notice-") + language + "-" + std::to_string(width) + "x" + std::to_string(height);
        EXPECT_FALSE(page->snapshot("settings-" + at + (notice[0] == 't' ? "-saved" : "-error")).empty()) << at;
        EXPECT_EQ(page->eval(kSpills), nlohmann::json::array()) << at << " " << notice;
      }
      page->eval("setNotice(''); return 0");
    }
  }
}

}  // namespace
}  // namespace dunra::desktop_test
