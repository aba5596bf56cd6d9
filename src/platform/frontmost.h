#pragma once
// The application that has the keyboard focus, as the desktop reports it. Safe from any thread;
// each call asks afresh and keeps nothing.
#include <optional>
#include <string>

namespace dunra {

struct FrontmostWindow {
  std::string app_id;  // the application's identifier as the desktop gives it; may be empty
  std::string name;    // the application's display name; may be empty
  // The window's class (X11 WM_CLASS): the program's own name for it and the general one; may
  // be empty.
  std::string window_instance;
  std::string window_class;
  // The file name of the executable of the process that shows the window; may be empty.
  std::string executable;
};

class FrontmostSource {
 public:
  virtual ~FrontmostSource() = default;
  /// The focused application; nullopt when there is none or the desktop cannot be asked.
  virtual std::optional<FrontmostWindow> frontmost() = 0;
  /// Whether the marked-text selection is owned by the program that shows the focused window,
  /// so that its text is what the user marked there; false when it cannot be told.
  virtual bool front_owns_marked_text() { return false; }
};

}  // namespace dunra
