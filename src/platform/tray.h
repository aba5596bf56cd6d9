#pragma once
// What the tray icon is made of and what it reports. Plain data, shared by the shell and the core.
#include <cstdint>
#include <string>
#include <vector>

namespace dunra {

struct TrayMenuItem {
  std::string id;
  std::string text;
};

// Straight (not premultiplied) RGBA, rows top to bottom.
struct TrayIconImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

struct TraySpec {
  TrayIconImage icon;
  std::string tooltip;
  std::vector<TrayMenuItem> menu;
  bool menu_on_left_click = false;
};

enum class TrayEventKind { Click, DoubleClick, Enter, Move, Leave };
enum class MouseButton { Left, Right, Middle };
enum class MouseButtonState { Up, Down };

struct TrayEvent {
  TrayEventKind kind = TrayEventKind::Click;
  MouseButton button = MouseButton::Left;
  MouseButtonState state = MouseButtonState::Up;
};

}  // namespace dunra
