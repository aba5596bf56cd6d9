#pragma once
// The front application on wlroots compositors: zwlr_foreign_toplevel_manager_v1 reports every
// toplevel with its app_id (an XWayland window's WM_CLASS class) and its states, the focused one
// "activated". A thread of its own follows the reports for the life of the program.
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/frontmost.h"

struct wl_display;
struct zwlr_foreign_toplevel_handle_v1;

namespace dunra {

class ForeignToplevelFrontmost : public FrontmostSource {
 public:
  /// Null when the compositor offers no foreign-toplevel manager.
  static std::unique_ptr<ForeignToplevelFrontmost> connect();

  std::optional<FrontmostWindow> frontmost() override;

  struct Toplevel {
    std::string app_id, title;  // as last reported
    bool activated = false;
    std::string pending_app_id, pending_title;  // reported, not yet done
    bool pending_activated = false;
  };
  std::mutex mutex;
  std::map<zwlr_foreign_toplevel_handle_v1*, Toplevel> toplevels;

 private:
  ForeignToplevelFrontmost() = default;
  wl_display* display_ = nullptr;
};

}  // namespace dunra
