// The real program started on a user's history of 200,000 entries: while its main window is
// opened and asks for that history, its main loop is never held up (measured from outside, by
// the answers of its tray item on D-Bus), and a dictation made in that moment is pasted.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "desktop/dictation_desktop_support.h"
#include "desktop/page_probe.h"
#include "desktop/tray_under_test.h"
#include "fakes/fake_http_server.h"
#include "test_env.h"

namespace dunra::desktop_test {
namespace {

constexpr const char* kSpokenText = "diktát při velké historii";

nlohmann::json large_history(int entries) {
  nlohmann::json history = nlohmann::json::array();
  for (int i = 0; i < entries; ++i) {
    history.push_back({{"id", "h" + std::to_string(i)}, {"text", "Diktát číslo " + std::to_string(i)}, {"ts", 1700000000 + i}});
  }
  return history;
}

TEST(LargeHistoryDesktop, TheMainLoopStaysFreeAndADictationAtStartUpIsPasted) {
  ASSERT_TRUE(display_ready(10s));
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  const char* sink = std::getenv("DUNRA_TEST_MIC_SINK");
  ASSERT_TRUE(sink) << "runs inside scripts/test-desktop";

  FakeHttpServer service;
  service.on("/api/dunra/transcribe", FakeHttpReply::json(200, nlohmann::json{{"text", kSpokenText}}.dump()));
  DictatingProgram dunra(service_upload_config(service.base_url()), DUNRA_PROBE_BINARY);
  ASSERT_TRUE(dunra.token_stored());
  dunra.write_data_file("history.json", large_history(200000));
  std::filesystem::path speech = dunra.home() / "speech.wav";
  ASSERT_TRUE(make_speech(speech, "diktát při velké historii"));
  FocusedEntry target;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_TRUE(bus);
  TestWatcher watcher(bus);
  ASSERT_TRUE(spin_until([&] { return watcher.owned; }, 5s));
  ASSERT_TRUE(target.focus(5s));
  ASSERT_TRUE(dunra.start()) << dunra.logs();
  ASSERT_TRUE(spin_until([&] { return !watcher.item_name.empty(); }, 30s)) << dunra.logs();

  MainLoopMeter meter(watcher.item_name);
  ASSERT_TRUE(meter.connected());

  // The main window opens and asks for the history while a dictation runs; the list is drawn.
  PageProbe probe(dunra.probe_socket());
  ASSERT_TRUE(click_menu_item(bus, watcher.item_name, "Otevřít Dunru"));
  ASSERT_TRUE(probe.wait_until_loaded("menu")) << dunra.logs();
  ASSERT_TRUE(target.focus(5s));
  bool dictated = dictate_with_f8(sink, speech);
  bool pasted = dictated && spin_until([&] { return target.text() == kSpokenText; }, 30s);
  EXPECT_TRUE(probe.wait_for("menu", "document.querySelectorAll('.hist-item').length > 0", 60s)) << dunra.logs();

  EXPECT_TRUE(dictated);
  EXPECT_TRUE(pasted) << "the entry holds '" << target.text() << "'\n" << dunra.logs();
  const long long longest_ms = meter.take_longest_ms();
  EXPECT_GT(meter.answers(), 0);
  // No call held the main thread over 100 ms (the program logs each one that did).
  EXPECT_EQ(dunra.log_text().find("[timing] main command"), std::string::npos) << dunra.logs();
  std::printf("longest main-loop answer while the main window shows 200k entries: %lld ms (%d answers)\n", longest_ms,
              meter.answers());
  EXPECT_LT(longest_ms, 250) << "the longest answer took " << longest_ms << " ms";
  g_object_unref(bus);
}

}  // namespace
}  // namespace dunra::desktop_test
