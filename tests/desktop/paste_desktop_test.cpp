#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>

#include "capture/clipboard_text.h"
#include "capture/hotkey_binding.h"
#include "capture/paste.h"
#include "core/app.h"
#include "keyboard_desktop_support.h"
#include "platform/linux/gtk_clipboard.h"
#include "platform/linux/x11/x11_key_injector.h"
#include "platform/linux/x11/x11_keyboard_source.h"

namespace dunra {
namespace {

constexpr const char* kText = "Příliš žluťoučký kůň";

// A window with one entry, which the paste is to reach.
struct EntryWindow {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  std::unique_ptr<GtkWidget, void (*)(GtkWidget*)> close{window, gtk_widget_destroy};
  GtkWidget* entry = gtk_entry_new();
  EntryWindow() { gtk_container_add(GTK_CONTAINER(window), entry); }

  bool focused() {
    gtk_widget_show_all(window);
    gtk_window_present(GTK_WINDOW(window));
    return spin_main_loop_until(
        [&] {
          gdk_window_focus(gtk_widget_get_window(window), GDK_CURRENT_TIME);
          return gtk_window_is_active(GTK_WINDOW(window)) && gtk_widget_has_focus(entry);
        },
        std::chrono::seconds(5));
  }
  std::string text() const { return gtk_entry_get_text(GTK_ENTRY(entry)); }
};

// The real clipboard and key injector, as the paste uses them.
struct PasteTools {
  GtkMainShell shell;
  GtkTextClipboard clipboard;
  X11KeyboardSource keyboard;  // not listening: no grab to let go
  X11KeyInjector injector{keyboard};
  App app;
  PasteTools() {
    app.shell = &shell;
    app.clock = &steady_clock();
    app.clipboard = &clipboard;
    app.injector = &injector;
  }
};

TEST(PasteDesktop, TextLandsInTheFocusedWindowAndTheChordIsNotHeard) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  struct Restore {
    ~Restore() { rebind_hotkey("F8"); }
  } restore;
  auto& hotkeys = listened_hotkeys();
  // Bound to the chord itself: if the listener counted our strokes, the hotkey would fire.
  rebind_hotkey("Ctrl+V");
  reset_held_keys();

  EntryWindow w;
  ASSERT_TRUE(w.focused());
  PasteTools tools;
  App& app = tools.app;

  std::atomic<bool> done = false;
  Result<PasteOutcome> pasted;
  std::thread paster([&] {
    pasted = paste_text(app, kText);
    done = true;
  });
  auto text = [&] { return w.text(); };
  bool arrived = spin_main_loop_until([&] { return done && text() == kText; }, std::chrono::seconds(10));
  paster.join();
  EXPECT_EQ(pasted, PasteOutcome::Typed);
  EXPECT_TRUE(arrived) << "the entry holds '" << text() << "'";
  EXPECT_GT(tools.clipboard.change_count(), 0u);

  // What was pasted can be read back, as the copy of a selection reads it.
  std::optional<std::string> read_back;
  done = false;
  std::thread reader([&] {
    read_back = read_clipboard_text(app);
    done = true;
  });
  spin_main_loop_until([&] { return bool(done); }, std::chrono::seconds(10));
  reader.join();
  EXPECT_EQ(read_back, kText);

  // The same chord typed by another program is heard, and nothing of ours came before it.
  xdotool("keydown Control_L v");
  EXPECT_EQ(next_hotkey(hotkeys), true);
  xdotool("keyup v Control_L");
  EXPECT_EQ(next_hotkey(hotkeys), false);
  EXPECT_EQ(hotkeys.try_recv().first, RecvStatus::Timeout);
  std::lock_guard lock(PRESSED_KEYS.mutex);
  EXPECT_TRUE(PRESSED_KEYS.keys.empty());

}

TEST(PasteDesktop, TheUsersHeldShiftDoesNotJoinTheChord) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  listened_hotkeys();
  reset_held_keys();

  EntryWindow w;
  // The modifiers of the V press that reaches the window.
  static std::optional<guint> v_state;
  v_state.reset();
  g_signal_connect(w.window, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* key, gpointer) {
                     if (key->keyval == GDK_KEY_v || key->keyval == GDK_KEY_V) v_state = key->state;
                     return FALSE;
                   }),
                   nullptr);
  ASSERT_TRUE(w.focused());
  PasteTools tools;
  App& app = tools.app;

  xdotool("keydown Shift_L");
  struct LetGo {
    ~LetGo() { std::system("xdotool keyup Shift_L"); }
  } let_go;
  ASSERT_TRUE(spin_main_loop_until(
      [] {
        std::lock_guard lock(PRESSED_KEYS.mutex);
        return PRESSED_KEYS.keys.contains(KeyCode{160});
      },
      std::chrono::seconds(5)));

  std::atomic<bool> done = false;
  std::thread paster([&] {
    (void)paste_text(app, kText);
    done = true;
  });
  auto text = [&] { return w.text(); };
  bool arrived = spin_main_loop_until([&] { return done && v_state.has_value() && text() == kText; },
                                      std::chrono::seconds(10));
  paster.join();
  EXPECT_TRUE(arrived) << "the entry holds '" << text() << "'";
  ASSERT_TRUE(v_state.has_value());
  EXPECT_TRUE(*v_state & GDK_CONTROL_MASK);
  EXPECT_FALSE(*v_state & GDK_SHIFT_MASK);
  // Our release of Shift was our own stroke: the listener still counts the user's key as held.
  spin_main_loop_until([] { return false; }, std::chrono::milliseconds(200));
  std::lock_guard lock(PRESSED_KEYS.mutex);
  EXPECT_TRUE(PRESSED_KEYS.keys.contains(KeyCode{160}));
}

}  // namespace
}  // namespace dunra
