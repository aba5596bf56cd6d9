#include "platform/linux/wayland/wayland_routes.h"

#include <gtest/gtest.h>

#include <map>

namespace dunra {
namespace {

TEST(WaylandRoutes, TheSessionKindFromItsVariables) {
  using Vars = std::map<std::string, std::string>;
  struct Case {
    Vars vars;
    bool wayland;
  };
  const Case cases[] = {
      {{{"DISPLAY", ":0"}}, false},
      {{{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}}, false},
      {{{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-1"}}, true},  // XWayland beside the compositor
      {{{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "wayland"}}, true},
      {{{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", ""}}, false},
      {{}, true},
      {{{"DISPLAY", ""}}, true},
  };
  for (const Case& c : cases) {
    auto env = [&](std::string_view name) -> std::optional<std::string> {
      auto it = c.vars.find(std::string(name));
      if (it == c.vars.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(is_wayland_session(env), c.wayland) << ::testing::PrintToString(c.vars);
  }
}

const std::set<std::string> kSway = {"wl_seat", "zwlr_layer_shell_v1", "zwlr_data_control_manager_v1",
                                     "zwp_virtual_keyboard_manager_v1", "zwlr_foreign_toplevel_manager_v1"};

TEST(WaylandRoutes, WlrootsGivesEveryService) {
  WaylandRoutes r = choose_routes({kSway, true, true});
  EXPECT_EQ(r.hotkey, HotkeyRoute::kSwayBindings);
  EXPECT_EQ(r.clipboard, ClipboardRoute::kDataControl);
  EXPECT_EQ(r.chord, ChordRoute::kVirtualKeyboard);
  EXPECT_EQ(r.frontmost, FrontmostRoute::kForeignToplevel);
  EXPECT_EQ(r.overlay, OverlayRoute::kLayerShell);
  EXPECT_FALSE(r.shell_on_x11());

  // A wlroots compositor without sway's IPC takes the hotkey from the user's commands.
  EXPECT_EQ(choose_routes({kSway, false, true}).hotkey, HotkeyRoute::kCommand);
}

TEST(WaylandRoutes, WhatIsMissingHasNoRouteOrAnXWaylandOne) {
  // A desktop with none of the wlroots protocols (as GNOME's): the overlay and the clipboard go
  // through XWayland, chords have no route, and the front application is known for X windows.
  WaylandRoutes bare = choose_routes({{"wl_seat", "wl_compositor"}, false, true});
  EXPECT_EQ(bare.overlay, OverlayRoute::kXWaylandPopup);
  EXPECT_TRUE(bare.shell_on_x11());
  EXPECT_EQ(bare.clipboard, ClipboardRoute::kXWayland);
  EXPECT_EQ(bare.chord, ChordRoute::kNone);
  EXPECT_EQ(bare.frontmost, FrontmostRoute::kXWaylandWindows);

  // Without XWayland either, nothing is left for them.
  WaylandRoutes alone = choose_routes({{"wl_seat"}, false, false});
  EXPECT_EQ(alone.overlay, OverlayRoute::kNone);
  EXPECT_EQ(alone.clipboard, ClipboardRoute::kNone);

  // Data control where the layer shell is missing still serves the clipboard.
  WaylandRoutes mixed = choose_routes({{"wl_seat", "zwlr_data_control_manager_v1"}, false, true});
  EXPECT_EQ(mixed.clipboard, ClipboardRoute::kDataControl);
  EXPECT_EQ(mixed.overlay, OverlayRoute::kXWaylandPopup);

  // A virtual keyboard needs a seat to be made on.
  EXPECT_EQ(choose_routes({{"zwp_virtual_keyboard_manager_v1"}, false, true}).chord, ChordRoute::kNone);
}

// KWin 5.27's globals: no virtual keyboard and no toplevel list; fake input only where the
// program's desktop entry asks for it.
const std::set<std::string> kKwin = {"wl_seat", "zwlr_layer_shell_v1", "zwlr_data_control_manager_v1",
                                     "org_kde_kwin_fake_input"};

TEST(WaylandRoutes, KdePlasmaGivesEveryServiceThroughItsOwnRoutes) {
  WaylandRoutes r = choose_routes({kKwin, false, false, true, true});
  EXPECT_EQ(r.hotkey, HotkeyRoute::kKGlobalAccel);
  EXPECT_EQ(r.clipboard, ClipboardRoute::kDataControl);
  EXPECT_EQ(r.chord, ChordRoute::kKwinFakeInput);
  EXPECT_EQ(r.frontmost, FrontmostRoute::kKwinScript);
  EXPECT_EQ(r.overlay, OverlayRoute::kLayerShell);

  // Fake input is taken before a virtual keyboard: its presence means KWin granted it.
  std::set<std::string> both = kKwin;
  both.insert("zwp_virtual_keyboard_manager_v1");
  EXPECT_EQ(choose_routes({both, false, false, true, true}).chord, ChordRoute::kKwinFakeInput);

  // Started without the desktop entry: no chord route, and the log says how to get one.
  std::set<std::string> undeclared = kKwin;
  undeclared.erase("org_kde_kwin_fake_input");
  WaylandRoutes plain = choose_routes({undeclared, false, false, true, true});
  EXPECT_EQ(plain.chord, ChordRoute::kNone);
  std::vector<std::string> lines = route_lines(plain);
  EXPECT_NE(lines[2].find("app.dunra.Dunra.desktop"), std::string::npos) << lines[2];
  EXPECT_NE(lines[2].find("Ctrl+V"), std::string::npos) << lines[2];

  // sway's IPC and wlroots' toplevel list win where a session has both (KDE's services on the
  // bus of a sway session).
  WaylandRoutes mixed = choose_routes({kSway, true, true, true, true});
  EXPECT_EQ(mixed.hotkey, HotkeyRoute::kSwayBindings);
  EXPECT_EQ(mixed.frontmost, FrontmostRoute::kForeignToplevel);
  // Without KWin on the bus the front application has no route; without kglobalaccel the
  // hotkey comes from the user's commands.
  WaylandRoutes bare = choose_routes({kKwin, false, false, false, false});
  EXPECT_EQ(bare.frontmost, FrontmostRoute::kNone);
  EXPECT_EQ(bare.hotkey, HotkeyRoute::kCommand);
}

// GNOME 43 (mutter): no wlroots protocol, no shortcut service; XWayland, and the portal.
TEST(WaylandRoutes, GnomeGivesXWindowsTheirRoutesAndTheRestThePortal) {
  WaylandSession gnome{{"wl_seat", "wl_compositor"}, false, true};
  gnome.remote_desktop_portal = true;
  WaylandRoutes r = choose_routes(gnome);
  EXPECT_EQ(r.hotkey, HotkeyRoute::kCommand);
  EXPECT_TRUE(r.hotkey_held_in_x_windows());
  EXPECT_EQ(r.chord, ChordRoute::kRemoteDesktopPortal);
  EXPECT_TRUE(r.chords_in_x_windows());
  EXPECT_EQ(r.frontmost, FrontmostRoute::kXWaylandWindows);
  std::vector<std::string> lines = route_lines(r);
  EXPECT_NE(lines[0].find("XWayland"), std::string::npos) << lines[0];
  EXPECT_NE(lines[2].find("XTest"), std::string::npos) << lines[2];
  EXPECT_NE(lines[2].find("portál"), std::string::npos) << lines[2];

  // Without XWayland nothing is heard or typed through it.
  WaylandSession no_x = gnome;
  no_x.x_display = false;
  WaylandRoutes alone = choose_routes(no_x);
  EXPECT_FALSE(alone.hotkey_held_in_x_windows());
  EXPECT_FALSE(alone.chords_in_x_windows());
  EXPECT_EQ(alone.chord, ChordRoute::kRemoteDesktopPortal);
  EXPECT_EQ(alone.frontmost, FrontmostRoute::kNone);

  // The portal is the last way to type: a compositor's own keyboard comes first, and on the
  // layer shell's desktops the keys of X windows need no XWayland route.
  for (const char* keyboard : {"zwp_virtual_keyboard_manager_v1", "org_kde_kwin_fake_input"}) {
    WaylandSession offered = gnome;
    offered.globals.insert(keyboard);
    EXPECT_NE(choose_routes(offered).chord, ChordRoute::kRemoteDesktopPortal) << keyboard;
  }
  WaylandSession layered = gnome;
  layered.globals.insert("zwlr_layer_shell_v1");
  EXPECT_FALSE(choose_routes(layered).hotkey_held_in_x_windows());
  EXPECT_FALSE(choose_routes(layered).chords_in_x_windows());
}

TEST(WaylandRoutes, KwinWithoutTheDesktopEntryTypesThroughThePortalAndSaysHowToGoWithout) {
  std::set<std::string> undeclared = kKwin;
  undeclared.erase("org_kde_kwin_fake_input");
  WaylandSession plasma{undeclared, false, false, true, true};
  plasma.remote_desktop_portal = true;
  WaylandRoutes r = choose_routes(plasma);
  EXPECT_EQ(r.chord, ChordRoute::kRemoteDesktopPortal);
  std::string line = route_lines(r)[2];
  EXPECT_NE(line.find("RemoteDesktop"), std::string::npos) << line;
  EXPECT_NE(line.find("app.dunra.Dunra.desktop"), std::string::npos) << line;
  EXPECT_EQ(line.find("XTest"), std::string::npos) << line;
}

TEST(WaylandRoutes, EachServiceIsNamedInTheLogOnce) {
  for (const WaylandSession& session :
       {WaylandSession{kSway, true, true}, WaylandSession{{}, false, false},
        WaylandSession{kKwin, false, false, true, true}, WaylandSession{{"wl_seat"}, false, true, false, false, true}}) {
    std::vector<std::string> lines = route_lines(choose_routes(session));
    EXPECT_EQ(lines.size(), 5u);
    for (const std::string& line : lines) EXPECT_TRUE(line.starts_with("wayland: ")) << line;
  }
  // With no route for a service, the line says what the user can do.
  std::vector<std::string> bare = route_lines(choose_routes({{}, false, true}));
  EXPECT_NE(bare[0].find("dunra --hotkey"), std::string::npos);
  EXPECT_NE(bare[2].find("Ctrl+V"), std::string::npos);
}

}  // namespace
}  // namespace dunra
