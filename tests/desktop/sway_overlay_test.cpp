// The overlay of the real program in the test desktop's sway session: it shows on the output of
// the focused window; where the compositor offers no way to show it without the focus, the main
// window says so once.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <memory>
#include <set>
#include <string>

#include "desktop/dictation_desktop_support.h"
#include "desktop/page_probe.h"
#include "desktop/sway_desktop_support.h"
#include "test_env.h"

namespace dunra::desktop_test {
namespace {

class SwayOverlay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!in_sway_session()) GTEST_SKIP() << "runs in scripts/test-desktop --sway";
  }
  void TearDown() override {
    dunra.reset();
    if (in_sway_session()) swaymsg({"unbindcode --no-repeat 74; unbindcode --release 74"});  // F8
  }

  void start_program(const std::map<std::string, std::string>& env = {}) {
    dunra = std::make_unique<DictatingProgram>(service_upload_config("http://127.0.0.1:9"), DUNRA_PROBE_BINARY);
    ASSERT_TRUE(dunra->token_stored());
    ASSERT_TRUE(dunra->start(env)) << dunra->logs();
  }

  // Whether a window of the program is in sway's tree.
  bool shows_a_window() const {
    return swaymsg({"-t", "get_tree"}).dump().find("\"pid\":" + std::to_string(dunra->pid()) + ",") != std::string::npos;
  }

  std::unique_ptr<DictatingProgram> dunra;
};

// A compositor with neither a layer shell nor XWayland (both hidden from the program).
TEST_F(SwayOverlay, WithNoWayToKeepOffTheFocusTheMainWindowSaysSo) {
  {
    ScopedEnv no_xwayland("DISPLAY", std::nullopt);
    ASSERT_NO_FATAL_FAILURE(start_program({{"DUNRA_WAYLAND_HIDDEN_GLOBALS", "zwlr_layer_shell_v1"}}));
  }
  EXPECT_NE(dunra->log_text().find("overlay se nezobrazí"), std::string::npos) << dunra->logs();
  PageProbe probe(dunra->probe_socket());
  EXPECT_TRUE(probe.wait_for("menu",
                             "el('toast').classList.contains('show') && "
                             "el('toast').textContent.includes('XWayland')",
                             20s))
      << probe.eval("menu", "return el('toast').textContent").dump() << dunra->logs();
  EXPECT_TRUE(shows_a_window()) << "the main window is not shown";
}

// Where the compositor offers a layer shell, nothing is said and no window shows at start.
TEST_F(SwayOverlay, WithALayerShellNothingIsSaid) {
  ASSERT_NO_FATAL_FAILURE(start_program());
  spin_until([] { return false; }, 3s);  // the notice would have come by now
  EXPECT_FALSE(shows_a_window()) << dunra->logs();
}

// The names of sway's outputs now.
std::set<std::string> output_names() {
  std::set<std::string> names;
  for (const auto& output : swaymsg({"-t", "get_outputs"})) names.insert(output.value("name", ""));
  return names;
}

// A second output beside the session's one while the test runs; disabled at its end (sway 1.7
// cannot take a headless output away).
class SecondOutput {
 public:
  SecondOutput() {
    auto before = output_names();
    swaymsg({"create_output"});
    for (const std::string& name : output_names()) {
      if (!before.contains(name)) name_ = name;
    }
    for (const auto& output : swaymsg({"-t", "get_outputs"})) {
      if (output.value("name", "") == name_) x_ = output["rect"].value("x", 0);
    }
  }
  ~SecondOutput() {
    if (!name_.empty()) swaymsg({"output " + name_ + " disable"});
  }
  const std::string& name() const { return name_; }
  int x() const { return x_; }

 private:
  std::string name_;
  int x_ = 0;
};

TEST_F(SwayOverlay, TheOverlayShowsOnTheOutputOfTheFocusedWindow) {
  SecondOutput second;
  ASSERT_FALSE(second.name().empty()) << "sway made no second output";
  ASSERT_GT(second.x(), 0) << "the second output is not beside the first";
  ASSERT_NO_FATAL_FAILURE(start_program());
  SwayTarget window(WindowKind::NativeGtk, "dunra-test-gtk");
  ASSERT_TRUE(window.ready());
  swaymsg({"[app_id=\"dunra-test-gtk\"] move container to output " + second.name()});
  ASSERT_TRUE(window.focus());

  TestKeyboard& keyboard = TestKeyboard::session();
  ASSERT_TRUE(keyboard.ready());
  const std::string on_second = "[overlay] mon=(" + std::to_string(second.x()) + ",0)";
  ASSERT_TRUE(keyboard.key(KEY_F8, true));
  EXPECT_TRUE(spin_until([&] { return dunra->log_text().find(on_second) != std::string::npos; }, 10s))
      << dunra->logs();
  ASSERT_TRUE(keyboard.key(KEY_F8, false));
}

}  // namespace
}  // namespace dunra::desktop_test
