#include "capture/terminal_windows.h"

#include <gtest/gtest.h>

#include "core/app.h"
#include "fakes/fake_frontmost.h"

namespace dunra {
namespace {

TEST(TerminalWindows, KnownByEitherPartOfTheWindowClass) {
  struct Case {
    const char* instance;
    const char* klass;
    bool terminal;
  };
  const Case cases[] = {
      {"xterm", "XTerm", true},
      {"xterm", "UXTerm", true},
      {"urxvt", "URxvt", true},
      {"st-256color", "st-256color", true},
      {"gnome-terminal-server", "Gnome-terminal", true},
      {"xfce4-terminal", "Xfce4-terminal", true},
      {"mate-terminal", "Mate-terminal", true},
      {"tilix", "Tilix", true},
      {"terminator", "Terminator", true},
      {"kgx", "Kgx", true},
      {"konsole", "konsole", true},
      {"kitty", "kitty", true},
      {"Alacritty", "Alacritty", true},
      {"org.wezfurlong.wezterm", "org.wezfurlong.wezterm", true},
      {"qterminal", "qterminal", true},
      {"lxterminal", "Lxterminal", true},
      {"sakura", "Sakura", true},
      {"guake", "Guake", true},
      {"tilda", "Tilda", true},
      {"terminology", "terminology", true},
      {"mlterm", "mlterm", true},
      {"zutty", "Zutty", true},
      {"yakuake", "yakuake", true},
      {"cool-retro-term", "cool-retro-term", true},
      {"pterm", "Pterm", true},
      {"", "XTerm", true},
      // Editors whose Control+V is a command of their own take the same road.
      {"emacs", "Emacs", true},
      {"gvim", "Gvim", true},
      // Wayland app_ids, which the front application's window class carries there.
      {"", "foot", true},
      {"", "org.gnome.Terminal", true},
      {"", "org.kde.konsole", true},
      {"", "org.gnome.Console", true},
      {"", "org.gnome.Nautilus", false},
      // Not terminals, though their names contain a terminal's.
      {"gedit", "Gedit", false},
      {"xtermish", "Xtermish", false},
      {"stellarium", "Stellarium", false},
      {"Navigator", "firefox", false},
      {"", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_terminal_window({"", "", c.instance, c.klass}), c.terminal) << c.instance << " / " << c.klass;
  }
}

// A class of the user's own (kitty --class dropdown) hides nothing: the process shows it.
TEST(TerminalWindows, KnownByTheExecutableBehindTheWindow) {
  for (const char* executable : {"kitty", "xterm", "rxvt-unicode", "sakura", "wezterm-gui", "pterm"}) {
    EXPECT_TRUE(is_terminal_window({"dropdown", "dropdown", "dropdown", "dropdown", executable})) << executable;
  }
  EXPECT_FALSE(is_terminal_window({"dropdown", "dropdown", "dropdown", "dropdown", "firefox-esr"}));
}

TEST(TerminalWindows, FocusIsAskedOfTheDesktop) {
  FakeFrontmost source;
  App app;
  EXPECT_FALSE(terminal_has_focus(app));  // no source
  app.frontmost = &source;
  EXPECT_FALSE(terminal_has_focus(app));  // no focused window
  source.window = xterm_window();
  EXPECT_TRUE(terminal_has_focus(app));
  // A GTK application identifier does not hide the window class.
  source.window = FrontmostWindow{"org.xfce.Terminal", "Xfce4-terminal", "xfce4-terminal", "Xfce4-terminal"};
  EXPECT_TRUE(terminal_has_focus(app));
}

}  // namespace
}  // namespace dunra
