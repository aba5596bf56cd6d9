#pragma once
// The paste chords on a desktop that lets Wayland programs type no keys by themselves (GNOME):
// an X window in front is reached through XWayland by XTest, with no consent asked; any other
// window by the desktop's own route (the RemoteDesktop portal, or none). XWayland tells which
// X window is in front, and none while a Wayland window has the focus.
#include "platform/frontmost.h"
#include "platform/key_injector.h"

namespace dunra {

class XWaylandChords : public KeyInjector {
 public:
  XWaylandChords(FrontmostSource& x_front, KeyInjector& x_keys, KeyInjector& others)
      : x_front_(x_front), x_keys_(x_keys), others_(others) {}

  Result<std::unique_ptr<KeyEventSource>> open() override {
    return x_front_.frontmost() ? x_keys_.open() : others_.open();
  }
  /// X windows are always reached: what is missing is the other windows' route.
  std::optional<RouteNote> chord_route_missing() const override { return others_.chord_route_missing(); }

 private:
  FrontmostSource& x_front_;
  KeyInjector& x_keys_;
  KeyInjector& others_;
};

}  // namespace dunra
