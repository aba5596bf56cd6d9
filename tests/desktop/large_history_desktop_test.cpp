// The real program started on a user's history of 200,000 entries: while its pages load and ask
// for that history, no command holds up its main loop, and a dictation made in that moment is
// recorded and pasted.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "desktop/dictation_desktop_support.h"
#include "desktop/page_probe.h"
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
  ASSERT_TRUE(target.focus(5s));
  ASSERT_TRUE(dunra.start()) << dunra.logs();

  // A command of the main thread asked again and again from the overlay (a web process of its
  // own, so the main window's work on the list does not delay the question) while the main
  // window loads the history and the dictation runs.
  PageProbe probe(dunra.probe_socket());
  std::atomic<bool> asking{true};
  std::chrono::steady_clock::duration longest{};
  int answers = 0;
  std::thread ask([&] {
    while (asking) {
      auto asked = std::chrono::steady_clock::now();
      auto reply = probe.eval("overlay", "return (await window.dunra.invoke('get_config')).hotkey");
      if (reply == "F8") ++answers;
      longest = std::max(longest, std::chrono::steady_clock::now() - asked);
      std::this_thread::sleep_for(20ms);
    }
  });

  ASSERT_TRUE(target.focus(5s));
  bool dictated = dictate_with_f8(sink, speech);
  bool pasted = dictated && spin_until([&] { return target.text() == kSpokenText; }, 30s);
  asking = false;
  ask.join();

  EXPECT_TRUE(dictated);
  EXPECT_TRUE(pasted) << "the entry holds '" << target.text() << "'\n" << dunra.logs();
  EXPECT_GT(answers, 0);
  // No main command took over 100 ms (the program logs each one that did).
  EXPECT_EQ(dunra.log_text().find("[timing] main command"), std::string::npos) << dunra.logs();
  // A generous bound on the answers, which include the probe's own way through the pages: a
  // stalled main loop answers after seconds.
  auto longest_ms = std::chrono::duration_cast<std::chrono::milliseconds>(longest).count();
  EXPECT_LT(longest_ms, 2000) << "the longest answer took " << longest_ms << " ms";
  std::printf("longest main-thread answer during start-up with 200k entries: %lld ms (%d answers)\n",
              static_cast<long long>(longest_ms), answers);
}

}  // namespace
}  // namespace dunra::desktop_test
