// The page probe the real-core page checks stand on: the running program's four pages answer
// script from the test (the main window once the sign-in prompt showed it, settings and
// onboarding once shown), and a snapshot of one is written.
#include <gtest/gtest.h>

#include "core/settings_file.h"
#include "desktop/page_probe.h"
#include "desktop/program_in_home.h"

namespace dunra::desktop_test {
namespace {

TEST(PageProbe, EveryWindowOfTheRunningProgramAnswersScriptOnceItsPageIsLoaded) {
  ASSERT_TRUE(display_ready(10s));
  Config config = default_config();
  config.onboarded = true;
  ProgramInHome dunra(config_to_value(config).dump(2), DUNRA_PROBE_BINARY);
  ASSERT_TRUE(dunra.start_and_wait_until_ready()) << dunra.logs();
  PageProbe probe(dunra.probe_socket());

  // Signed out, the main window is shown 1.8 s after the start, and its page loads at that show.
  for (const char* window : {"menu", "overlay"}) {
    EXPECT_TRUE(probe.wait_until_loaded(window))
        << window << ": " << probe.eval(window, "return location.href").dump() << "\n" << dunra.logs();
  }
  // The sign-in prompt's event, sent just after the show, reaches the page once it has loaded.
  EXPECT_TRUE(probe.wait_for("menu", "document.getElementById('toast').textContent.startsWith('🔒')"))
      << probe.eval("menu", "return document.getElementById('toast').textContent").dump();
  // Settings and onboarding get their pages at their first show: until then the empty page.
  for (const char* window : {"settings", "onboarding"}) {
    EXPECT_EQ(probe.eval(window, "return location.href"), "about:blank") << window;
  }
  probe.eval("menu", "invoke('open_settings'); return 0");
  EXPECT_TRUE(probe.wait_for("settings", "typeof loadSucceeded !== 'undefined' && loadSucceeded", 20s))
      << probe.eval("settings", "return location.href").dump() << "\n" << dunra.logs();
  EXPECT_EQ(probe.eval("settings", "return await invoke('get_config').then((c) => c.onboarded)"), true);
  EXPECT_EQ(probe.eval("onboarding", "return location.href"), "about:blank");
  EXPECT_TRUE(probe.eval("nowhere", "return 1").contains("probe_error"));
  EXPECT_FALSE(probe.snapshot("menu", "probe-menu").empty());
}

}  // namespace
}  // namespace dunra::desktop_test
