// The real program with a dictionary of 300,000 entries signs in while the service holds lists of
// 110,000 new entries: dictations made while the sign-in merges, saves and announces them are
// all pasted, and the main loop is never held up meanwhile (measured from outside, by the answers
// of its tray item on D-Bus).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "desktop/dictation_desktop_support.h"
#include "desktop/page_probe.h"
#include "desktop/stored_token.h"
#include "desktop/tray_under_test.h"
#include "fakes/fake_http_server.h"
#include "test_env.h"

namespace dunra::desktop_test {
namespace {

constexpr const char* kSpokenText = "diktát při synchronizaci";
constexpr int kLocalEntries = 300000;
constexpr int kServiceEntries = 110000;

nlohmann::json numbered(int entries, const char* first, const char* second, const std::string& prefix) {
  nlohmann::json list = nlohmann::json::array();
  for (int i = 0; i < entries; ++i) {
    list.push_back({{first, prefix + std::to_string(i)}, {second, "Záznam " + prefix + " " + std::to_string(i)}});
  }
  return list;
}

bool pushed(const FakeHttpServer& service) { return !service.requests("POST", "/api/dunra/snippets").empty(); }

TEST(LargeDictionarySyncDesktop, DictationsDuringTheSignInSyncAreAllPastedAndTheMainLoopStaysFree) {
  ASSERT_TRUE(display_ready(10s));
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  const char* sink = std::getenv("DUNRA_TEST_MIC_SINK");
  ASSERT_TRUE(sink) << "runs inside scripts/test-desktop";

  // The lists are held back until the first dictation records, so that the sync runs during it.
  FakeHttpServer service;
  service.on("/api/dunra/transcribe", FakeHttpReply::json(200, nlohmann::json{{"text", kSpokenText}}.dump()));
  service.on("/auth/poll/sync", FakeHttpReply::json(200, nlohmann::json{{"status", "verified"},
                                                                         {"email", "jana@example.cz"},
                                                                         {"token", kToken}}.dump()));
  service.on("GET", "/api/dunra/dictionary",
             FakeHttpReply::held(FakeHttpReply::json(
                 200, nlohmann::json{{"pairs", numbered(kServiceEntries, "from", "to", "sluzba")}}.dump())));
  service.on("GET", "/api/dunra/snippets",
             FakeHttpReply::json(200, nlohmann::json{{"items", numbered(kServiceEntries, "trigger", "expansion", "sz")}}.dump()));
  for (const char* path : {"/api/dunra/stats/seed", "/api/dunra/dictionary", "/api/dunra/snippets"}) {
    service.on("POST", path, FakeHttpReply::json(200, "{}"));
  }
  DictatingProgram dunra(service_upload_config(service.base_url()), DUNRA_PROBE_BINARY);
  ASSERT_TRUE(dunra.token_stored());
  dunra.write_data_file("dictionary.json", numbered(kLocalEntries, "from", "to", "slovo"));
  std::filesystem::path speech = dunra.home() / "speech.wav";
  ASSERT_TRUE(make_speech(speech, kSpokenText));
  FocusedEntry target;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_TRUE(bus);
  TestWatcher watcher(bus);
  ASSERT_TRUE(spin_until([&] { return watcher.owned; }, 5s));
  ASSERT_TRUE(dunra.start()) << dunra.logs();
  ASSERT_TRUE(spin_until([&] { return !watcher.item_name.empty(); }, 30s)) << dunra.logs();
  PageProbe probe(dunra.probe_socket());
  ASSERT_TRUE(probe.show("menu"));
  ASSERT_TRUE(probe.wait_until_loaded("menu")) << dunra.logs();

  MainLoopMeter meter(watcher.item_name);
  ASSERT_TRUE(meter.connected());
  ASSERT_EQ(probe.eval("menu", "invoke('auth_poll', { sessionId: 'sync' }); return 0"), 0);
  ASSERT_TRUE(service.wait_for_held());

  // The first dictation lets the lists go as it records; more follow while the sync lasts.
  int dictations = 0;
  do {
    target.set_text_selecting("", 0, 0);
    ASSERT_TRUE(target.focus(5s));
    ASSERT_TRUE(dictate_with_f8(sink, speech, HotkeyMode::Hold, [&] {
      if (dictations == 0) service.release_held();
    }));
    ++dictations;
    EXPECT_TRUE(spin_until([&] { return target.text() == kSpokenText; }, 30s))
        << "dictation " << dictations << ": the entry holds '" << target.text() << "'\n" << dunra.logs();
  } while (!pushed(service) && dictations < 4 && !HasFailure());
  ASSERT_TRUE(spin_until([&] { return pushed(service); }, 60s)) << dunra.logs();

  auto stored = nlohmann::json::parse(read_text(dunra.data_dir() / "dictionary.json"), nullptr, false);
  EXPECT_EQ(stored.size(), std::size_t(kLocalEntries + kServiceEntries));
  const long long longest_ms = meter.take_longest_ms();
  EXPECT_GT(meter.answers(), 0);
  EXPECT_EQ(dunra.log_text().find("[timing] main command"), std::string::npos) << dunra.logs();
  std::printf("longest main-loop answer during a sign-in sync of %d into %d entries: %lld ms (%d answers, %d dictations)\n",
              kServiceEntries, kLocalEntries, longest_ms, meter.answers(), dictations);
  // The figure is the bench's (printed above); the bound only catches the merge back on the main
  // loop, which held it for seconds, with room for a loaded machine.
  EXPECT_LT(longest_ms, 1000) << "the longest answer took " << longest_ms << " ms";
  g_object_unref(bus);
}

}  // namespace
}  // namespace dunra::desktop_test
