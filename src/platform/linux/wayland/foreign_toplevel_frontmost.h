#pragma once
// The front application on wlroots compositors: zwlr_foreign_toplevel_manager_v1 reports every
// toplevel with its app_id (an XWayland window's WM_CLASS class) and its states, the focused one
// "activated", and the outputs it is on, whose places in the compositor's layout xdg-output
// gives. A thread of its own follows the reports for the life of the program.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/frontmost.h"

struct wl_display;
struct wl_output;
struct zwlr_foreign_toplevel_handle_v1;

namespace dunra {

class ForeignToplevelFrontmost : public FrontmostSource {
 public:
  /// Null when the compositor offers no foreign-toplevel manager.
  static std::unique_ptr<ForeignToplevelFrontmost> connect();

  std::optional<FrontmostWindow> frontmost() override;

  struct Point {
    int x, y;
  };
  /// The top left corner, in the compositor's logical layout, of the output the focused window is
  /// on (the first it entered); none when no window is focused or its output's place is unknown.
  std::optional<Point> front_output_corner();

  struct Toplevel {
    std::string app_id, title;  // as last reported
    bool activated = false;
    std::vector<wl_output*> outputs;  // entered, in order
    std::string pending_app_id, pending_title;  // reported, not yet done
    bool pending_activated = false;
  };
  std::mutex mutex;
  std::map<zwlr_foreign_toplevel_handle_v1*, Toplevel> toplevels;
  std::map<wl_output*, Point> output_corners;  // as xdg-output reports them

 private:
  ForeignToplevelFrontmost() = default;
  wl_display* display_ = nullptr;
};

}  // namespace dunra
