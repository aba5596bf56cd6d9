#include "platform/linux/wayland/wayland_probe.h"

#include <gtest/gtest.h>

namespace dunra {
namespace {

TEST(WaylandProbe, GnomeIsKnownByItsNameInTheDesktopList) {
  const std::pair<const char*, bool> cases[] = {
      {"GNOME", true},          {"ubuntu:GNOME", true}, {"GNOME-Classic:GNOME", true}, {"gnome", true},
      {"GNOME-Flashback", false}, {"KDE", false},     {"X-Cinnamon", false},          {"", false},
      {nullptr, false},
  };
  for (auto [desktops, gnome] : cases) EXPECT_EQ(names_gnome(desktops), gnome) << (desktops ? desktops : "unset");
}

}  // namespace
}  // namespace dunra
