#pragma once
// A window of the shell, showing one page of the application's own origin; created hidden, its
// page loaded at start-up or, when it asks so, at its first show.
#include <optional>
#include <string>

namespace dunra {

struct WindowSize {
  int width = 0;
  int height = 0;
};

struct WindowSpec {
  std::string label;
  std::string url;  // page path on the application's own origin
  std::string title;
  WindowSize size{800, 600};  // logical points
  std::optional<WindowSize> min_size;
  bool center = false;
  bool resizable = true;
  bool focus = true;
  bool decorations = true;
  bool transparent = false;
  bool shadow = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool own_web_process = false;  // not blocked by a page of another window
  bool page_at_first_show = false;  // the page loads when the window is first shown, not at start
  bool microphone = false;  // its page may record (no other window's may)
  std::string background;  // the page's own background ("#0B090A"), shown until it paints
};

}  // namespace dunra
