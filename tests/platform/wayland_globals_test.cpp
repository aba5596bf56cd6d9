#include "platform/linux/wayland/wayland_globals.h"

#include <gtest/gtest.h>

namespace dunra {
namespace {

TEST(WaylandGlobals, TheHiddenListsNames) {
  using Names = std::set<std::string>;
  struct Case {
    const char* list;
    Names names;
  };
  const Case cases[] = {
      {"", {}},
      {"zwp_virtual_keyboard_manager_v1", {"zwp_virtual_keyboard_manager_v1"}},
      {"zwlr_layer_shell_v1, zwp_virtual_keyboard_manager_v1", {"zwlr_layer_shell_v1", "zwp_virtual_keyboard_manager_v1"}},
      {",, wl_seat ,", {"wl_seat"}},
      {" \t", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(global_name_list(c.list), c.names) << "'" << c.list << "'";
}

}  // namespace
}  // namespace dunra
