// Dictation by the real program on GNOME's mutter (the test desktop's --mutter session), where
// no program hears the keys of a Wayland window or types into one by itself. With a native GTK
// window in front, `dunra --hotkey toggle` twice records and ends; the overlay never takes the
// focus; the text lands in the Wayland clipboard, and as the desktop portal gives no consent
// here, the overlay says it was copied and no paste is logged (nor asked for again). With an
// XWayland xterm in front, the held hotkey is heard through XWayland and the text arrives (typed
// by XTest, as a terminal takes it: xterm is known in front through XWayland).
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "desktop/page_probe.h"
#include "desktop/terminal_reader.h"
#include "desktop/wayland_dictation_fixture.h"

namespace dunra::desktop_test {
namespace {

constexpr const char* kMutterText = "Příliš žluťoučký kůň v GNOME úpěl ďábelské ódy — 日本 ✓";
// The line of a portal that gave no session, and the route line of a session without the portal.
constexpr const char* kPortalRefused = "portál vzdálené plochy psaní kláves nedovolil";
constexpr const char* kPortalRoute = "vkládání přes portál vzdálené plochy";
// The line of each paste left in the clipboard.
constexpr const char* kCopiedLine = "paste: nevloženo, text zůstal ve schránce";

bool in_mutter_session() {
  return std::getenv("WAYLAND_DISPLAY") && !std::getenv("SWAYSOCK") &&
         session_bus_has("org.gnome.Mutter.RemoteDesktop");
}

/// Whether the X window in front (XWayland's _NET_ACTIVE_WINDOW) has the instance name `instance`.
bool x_window_in_front(const std::string& instance) {
  const std::string marker = "window id # ";
  auto active = output_of({"xprop", "-root", "_NET_ACTIVE_WINDOW"}, 5s).value_or("");
  auto at = active.find(marker);
  if (at == std::string::npos) return false;
  std::string id = active.substr(at + marker.size());
  id = id.substr(0, id.find_first_of(", \n"));
  if (id == "0x0") return false;
  auto wm_class = output_of({"xprop", "-id", id, "WM_CLASS"}, 5s);
  return wm_class && wm_class->find('"' + instance + '"') != std::string::npos;
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

class MutterDictation : public WaylandDictation {
 protected:
  void SetUp() override {
    if (!in_mutter_session()) GTEST_SKIP() << "runs in scripts/test-desktop --mutter";
    prepare(kMutterText, "dobrý den, tohle je diktování v gnome");
  }

  /// The user's GNOME shortcut running `dunra --hotkey toggle`; the key's direction does not matter.
  HotkeyAction toggle_command() {
    return [this](bool) { return dunra->command({"--hotkey", "toggle"}) == 0; };
  }
};

TEST_F(MutterDictation, TheToggleCommandInANativeWindowCopiesTheTextSaysSoAndLogsNoPaste) {
  ASSERT_NO_FATAL_FAILURE(start_program(service_upload_config(service.base_url()), DUNRA_PROBE_BINARY));
  RecordingWindow window(WindowKind::NativeGtk, "dunra-test-gtk");
  ASSERT_TRUE(window.started_within());
  ASSERT_TRUE(spin_until([&] { return window.focus_changes() == "in\n"; }, 5s)) << window.focus_changes();
  const bool portal = dunra->log_text().find(kPortalRoute) != std::string::npos;

  PageProbe probe(dunra->probe_socket());
  // The first paste asks the portal, whose consent dialog nobody answers here; the second one is
  // not asked again, and is copied at once.
  const std::chrono::seconds waits[] = {90s, 20s};
  for (int dictation = 1; dictation <= 2; ++dictation) {
    SCOPED_TRACE("dictation " + std::to_string(dictation));
    const std::string focus_before = window.focus_changes();
    ASSERT_TRUE(dictate_with(toggle_command(), sink, speech)) << dunra->logs();
    EXPECT_TRUE(spin_until([&] { return count_of(dunra->log_text(), kCopiedLine) == std::size_t(dictation); },
                           waits[dictation - 1]))
        << dunra->logs();
    // The overlay came and went without taking the focus; only the portal's consent dialog, at
    // the first paste, did, and gives it back once it has gone, a moment after the paste gave up.
    const bool dialog = portal && dictation == 1;
    const std::string focus_after = focus_before + (dialog ? "out\nin\n" : "");
    EXPECT_TRUE(spin_until([&] { return window.focus_changes() == focus_after; }, 10s)) << window.focus_changes();
    EXPECT_TRUE(probe.wait_for("overlay", "document.body.innerText.includes('Ctrl+V')", 10s))
        << probe.eval("overlay", "return document.body.innerText").dump() << dunra->logs();
    // wl-paste takes the focus for a moment to read the clipboard: last.
    EXPECT_TRUE(spin_until([] { return wayland_clipboard() == kMutterText; }, 10s))
        << "the clipboard holds '" << wayland_clipboard() << "'";
    EXPECT_TRUE(spin_until([] { return !program_records(); }, 10s)) << "the microphone is still open";
  }
  EXPECT_TRUE(spin_until([&] { return history_has(kMutterText); }, 10s));
  EXPECT_EQ(window.text(), "");
  EXPECT_EQ(dunra->log_text().find(kPastedLine), std::string::npos) << dunra->logs();
  // Refused once, told once, not asked again.
  if (portal) {
    EXPECT_EQ(count_of(dunra->log_text(), kPortalRefused), 1u) << dunra->logs();
  }
}

TEST_F(MutterDictation, AHoldInAnXWaylandTerminalIsHeardThereAndTheTextArrivesExactly) {
  ASSERT_NO_FATAL_FAILURE(start_program(service_upload_config(service.base_url())));
  RecordingWindow xterm(WindowKind::XWaylandXterm, "dunra-test-xterm");
  ASSERT_TRUE(xterm.started_within());
  // Mutter gives a new window the focus; a key pressed before XWayland has it goes elsewhere.
  ASSERT_TRUE(spin_until([&] { return x_window_in_front(xterm.id()); }, 10s));

  ASSERT_NO_FATAL_FAILURE(dictate());
  EXPECT_TRUE(spin_until([&] { return xterm.text() == kMutterText; }, 30s))
      << "xterm received '" << visible(xterm.text()) << "'\n" << dunra->logs();
  EXPECT_FALSE(xterm.got_f8()) << "the held hotkey reached the terminal";
  EXPECT_NE(dunra->log_text().find(kPastedLine), std::string::npos) << dunra->logs();
  EXPECT_TRUE(spin_until([] { return !program_records(); }, 10s)) << "the microphone is still open";
}

}  // namespace
}  // namespace dunra::desktop_test
