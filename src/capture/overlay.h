#pragma once
// The overlay window: a floating panel that never takes the focus, placed centred near the
// bottom of the primary monitor, and its style for the pages.
#include <atomic>
#include <nlohmann/json.hpp>

namespace dunra {

struct App;

inline constexpr const char* kOverlay = "overlay";

/// Set once the overlay is a floating panel (found so, or converted); never cleared.
extern std::atomic<bool> OVERLAY_PANEL_READY;

/// Sizes the overlay to 360 by 108 and puts it 46 points above the primary monitor's bottom
/// edge, centred; logs what it computed; then queues the panel settings. Any thread.
void place_overlay(App& app);
/// Shows the overlay, when there is one, at its place: it is placed before it is shown, so that
/// it never appears for a frame where the window manager would put it. Any thread.
void show_and_place_overlay(App& app);
/// Applies the panel settings on the main thread; returns at once.
void queue_overlay_fullscreen(App& app);
/// Main thread only.
void apply_overlay_fullscreen(App& app);
/// The task that repeats the panel conversion every 500 ms until it took.
void retry_overlay_panel(App& app);
/// Where the desktop cannot show the overlay without giving it the focus, says so once on
/// screen: the main window shows with its notice. Any thread.
void tell_if_overlay_takes_focus(App& app);

struct OverlayStyle {
  double scale;
  double opacity;
};
/// Limits scale to 0.6..1.4 and opacity to 0.45..1; a value that is not finite becomes 1.
OverlayStyle clamp_overlay_style(double scale, double opacity);
/// {overlay_opacity, overlay_scale}, members in name order.
nlohmann::ordered_json overlay_style_payload(OverlayStyle style);
/// The body of set_overlay_style: stores, re-places a visible overlay, tells the pages, writes.
void apply_overlay_style(App& app, double scale, double opacity);

}  // namespace dunra
