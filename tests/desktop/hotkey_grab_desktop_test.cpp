// The hotkey's key kept from the focused window by the process's X11 listener: the grab follows
// the binding, a binding of modifiers alone is only listened to, and a key another program
// grabs is logged once and still heard.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <string>

#include "capture/hotkey_binding.h"
#include "core/log.h"
#include "desktop/dictation_desktop_support.h"
#include "desktop/key_grab_probe.h"
#include "keyboard_desktop_support.h"

namespace dunra {
namespace {

using desktop_test::FocusedEntry;
using desktop_test::grabbed_elsewhere;
using desktop_test::KeyGrab;

// The key presses that reach the window, by key symbol.
struct KeyPressCounter {
  explicit KeyPressCounter(GtkWidget* window) {
    handler = g_signal_connect(window, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* key, gpointer self) {
                                 ++(*static_cast<std::map<guint, int>*>(self))[key->keyval];
                                 return FALSE;
                               }),
                               &presses);
    this->window = window;
  }
  ~KeyPressCounter() { g_signal_handler_disconnect(window, handler); }
  int of(guint keyval) { return presses[keyval]; }

  GtkWidget* window;
  gulong handler;
  std::map<guint, int> presses;
};

struct GrabCase {
  const char* hotkey;
  const char* keysym;     // the key xdotool holds
  guint keyval;           // the same, as GTK reports it
  const char* modifiers;  // xdotool's names of the modifiers held with it, or ""
  unsigned mask;          // the same as X modifier bits
  bool grabbed;
};

TEST(HotkeyGrabDesktop, TheGrabFollowsTheBindingAndModifiersAloneAreOnlyListenedTo) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  auto& hotkeys = listened_hotkeys();
  FocusedEntry target;
  ASSERT_TRUE(target.focus(std::chrono::seconds(5)));
  KeyPressCounter presses(target.window);

  const GrabCase cases[] = {
      {"F9", "F9", GDK_KEY_F9, "", 0, true},
      {"Ctrl+F7", "F7", GDK_KEY_F7, "Control_L", ControlMask, true},
      {"Alt+Shift+K", "k", GDK_KEY_K, "Alt_L Shift_L", Mod1Mask | ShiftMask, true},
      {"Shift", "Shift_L", GDK_KEY_Shift_L, "", 0, false},
      {"Ctrl+Alt", "Alt_L", GDK_KEY_Alt_L, "Control_L", ControlMask, false},
  };
  const GrabCase* before = nullptr;
  for (const GrabCase& c : cases) {
    SCOPED_TRACE(c.hotkey);
    rebind_hotkey(c.hotkey);
    reset_held_keys();
    // The grab holds in every lock state, and the key bound before is free again.
    EXPECT_EQ(grabbed_elsewhere(c.keysym, c.mask), c.grabbed);
    EXPECT_EQ(grabbed_elsewhere(c.keysym, c.mask | LockMask | Mod2Mask), c.grabbed);
    if (before && before->grabbed) {
      EXPECT_FALSE(grabbed_elsewhere(before->keysym, before->mask));
    }
    if (c.grabbed) {
      // The listener takes the key with more modifiers held too, so the grab does: nothing of it
      // reaches the window then either. Without its own modifiers it is free.
      EXPECT_TRUE(grabbed_elsewhere(c.keysym, c.mask | ShiftMask | Mod5Mask)) << "with more modifiers held";
      if (c.mask) {
        EXPECT_FALSE(grabbed_elsewhere(c.keysym, 0)) << "only with its own modifiers";
      }
    }

    // Held past the auto-repeat delay: the listener hears the press and the release, the window
    // gets the key only when it is not grabbed.
    const int seen_before = presses.of(c.keyval);
    if (*c.modifiers) xdotool(std::string("keydown ") + c.modifiers);
    xdotool(std::string("keydown ") + c.keysym);
    EXPECT_EQ(next_hotkey(hotkeys), true);
    spin_main_loop_until([] { return false; }, std::chrono::milliseconds(1000));
    xdotool(std::string("keyup ") + c.keysym);
    if (*c.modifiers) xdotool(std::string("keyup ") + c.modifiers);
    EXPECT_EQ(next_hotkey(hotkeys), false);
    spin_main_loop_until([] { return false; }, std::chrono::milliseconds(200));
    if (c.grabbed) EXPECT_EQ(presses.of(c.keyval), seen_before);
    else EXPECT_GT(presses.of(c.keyval), seen_before);
    before = &c;
  }
  rebind_hotkey("");
  EXPECT_FALSE(grabbed_elsewhere("Shift_L", 0));
  EXPECT_FALSE(grabbed_elsewhere("k", Mod1Mask | ShiftMask));
}

TEST(HotkeyGrabDesktop, AKeyAnotherProgramGrabsIsLoggedOnceStillHeardAndTakenBackOnceLetGo) {
  auto& hotkeys = listened_hotkeys();
  rebind_hotkey("");
  auto other = std::make_unique<KeyGrab>("F10", 0);
  ASSERT_FALSE(other->refused());
  auto refusals = [] {
    const std::string log = read_log_text();
    int count = 0;
    for (auto at = log.find("klávesu F10 drží jiný program"); at != std::string::npos;
         at = log.find("klávesu F10 drží jiný program", at + 1)) {
      ++count;
    }
    return count;
  };
  const int logged_before = refusals();
  rebind_hotkey("F10");
  rebind_hotkey("F10");
  EXPECT_EQ(refusals(), logged_before + 1);

  reset_held_keys();
  xdotool("key F10");
  EXPECT_EQ(next_hotkey(hotkeys), true);
  EXPECT_EQ(next_hotkey(hotkeys), false);

  // The other program lets go; the next press takes the grab.
  other.reset();
  EXPECT_FALSE(grabbed_elsewhere("F10", 0));
  xdotool("key F10");
  EXPECT_EQ(next_hotkey(hotkeys), true);
  EXPECT_EQ(next_hotkey(hotkeys), false);
  EXPECT_TRUE(grabbed_elsewhere("F10", 0));
  EXPECT_TRUE(grabbed_elsewhere("F10", LockMask));
  rebind_hotkey("");
}

}  // namespace
}  // namespace dunra
