// The main window's page in the real program: a real dictation shows up in its history and its
// statistics, and a dictionary entry typed into the page is stored and corrects the next dictation.
#include <gtest/gtest.h>

#include "desktop/dictation_desktop_support.h"
#include "desktop/page_probe.h"
#include "desktop/page_user.h"
#include "fakes/fake_http_server.h"

namespace dunra::desktop_test {
namespace {

constexpr const char* kHeard = "Posílám to Honzovi";
constexpr const char* kCorrected = "Posílám to Janovi";

// What the home section shows: the history rows' texts, its day labels and two counters.
constexpr const char* kHomeShows = R"(
  const text = (selector) => [...document.querySelectorAll(selector)].map((n) => n.textContent);
  return {
    rows: text("#hist-list .hist-item .txt"), days: text("#hist-list .day-sep"),
    words: text("#s-words")[0], streak: text("#s-streak")[0],
  };
)";

bool dictionary_holds(const std::filesystem::path& path, const std::string& from, const std::string& to) {
  auto value = nlohmann::json::parse(read_text(path), nullptr, false);
  if (!value.is_array()) return false;
  for (const auto& entry : value) {
    if (entry.value("from", "") == from && entry.value("to", "") == to) return true;
  }
  return false;
}

TEST(MainWindowDesktop, DictationsReachTheHistoryAndADictionaryEntryTypedInThePageCorrectsTheNext) {
  ASSERT_TRUE(display_ready(10s));
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  const char* sink = std::getenv("DUNRA_TEST_MIC_SINK");
  ASSERT_TRUE(sink) << "runs inside scripts/test-desktop";

  FakeHttpServer service;
  service.on("/api/dunra/transcribe", FakeHttpReply::json(200, nlohmann::json{{"text", kHeard}}.dump()));
  Config config = service_upload_config(service.base_url());
  DictatingProgram dunra(config, DUNRA_PROBE_BINARY);
  ASSERT_TRUE(dunra.token_stored());
  std::filesystem::path speech = dunra.home() / "speech.wav";
  ASSERT_TRUE(make_speech(speech, "posílám to honzovi"));

  FocusedEntry target;
  ASSERT_TRUE(target.focus(5s));
  ASSERT_TRUE(dunra.start()) << dunra.logs();
  PageProbe probe(dunra.probe_socket());
  // Signed in, the program shows no window: the main window's page loads at its first show.
  ASSERT_TRUE(probe.show("menu"));
  // The dictionary's first load has arrived once its add button is enabled.
  ASSERT_TRUE(probe.wait_for("menu", "typeof el === 'function' && !el('d-add').disabled", 20s)) << dunra.logs();

  ASSERT_TRUE(target.focus(5s));
  ASSERT_TRUE(dictate_with_f8(sink, speech));
  ASSERT_TRUE(spin_until([&] { return target.text() == kHeard; }, 30s))
      << "the entry holds '" << target.text() << "'\n" << dunra.logs();

  // Focusing the main window refreshes its home section.
  probe.eval("menu", "window.dispatchEvent(new Event('focus')); return 0");
  nlohmann::json shown;
  bool counted = spin_until([&] {
    shown = probe.eval("menu", kHomeShows);
    return shown["rows"] == nlohmann::json{kHeard} && shown["words"] == "3";
  }, 10s);
  EXPECT_TRUE(counted) << shown.dump();
  EXPECT_EQ(shown["days"], nlohmann::json{"Dnes"});
  EXPECT_EQ(shown["streak"], "1");

  for (const std::string& step : {pressing(R"(.navitem[data-sec="dict"])"), typing_into("#d-from", "Honzovi"),
                                   typing_into("#d-to", "Janovi"), pressing("#d-add")}) {
    ASSERT_EQ(probe.eval("menu", step), "") << step;
  }
  EXPECT_TRUE(spin_until([&] { return dictionary_holds(dunra.data_dir() / "dictionary.json", "Honzovi", "Janovi"); }, 10s))
      << read_text(dunra.data_dir() / "dictionary.json");
  EXPECT_TRUE(probe.wait_for("menu", R"(el("d-to").value === "" && el("dictlist").textContent.includes("Janovi"))"))
      << probe.eval("menu", "return el('dictlist').textContent").dump();

  gtk_entry_set_text(GTK_ENTRY(target.entry), "");
  ASSERT_TRUE(target.focus(5s));
  ASSERT_TRUE(dictate_with_f8(sink, speech));
  EXPECT_TRUE(spin_until([&] { return target.text() == kCorrected; }, 30s))
      << "the entry holds '" << target.text() << "'\n" << dunra.logs();

  ASSERT_EQ(probe.eval("menu", pressing(R"(.navitem[data-sec="home"])")), "");
  counted = spin_until([&] {
    shown = probe.eval("menu", kHomeShows);
    return shown["rows"] == nlohmann::json{kCorrected, kHeard} && shown["words"] == "6";
  }, 10s);
  EXPECT_TRUE(counted) << shown.dump();
}

}  // namespace
}  // namespace dunra::desktop_test
