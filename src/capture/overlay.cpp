#include "capture/overlay.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>

#include "capture/main_thread.h"
#include "core/app.h"
#include "core/log.h"
#include "core/settings_file.h"
#include "core/show_window.h"
#include "platform/shell.h"
#include "support/clock.h"
#include "support/runtime.h"

namespace dunra {

std::atomic<bool> OVERLAY_PANEL_READY{false};

namespace {

constexpr double kWidth = 360;
constexpr double kHeight = 108;
constexpr double kBottomGap = 46;

std::atomic<bool> KVO_DEFERRAL_LOGGED{false};

// Half away from zero, saturated to 32 bits; not a number gives 0.
std::int32_t round_i32(double v) {
  if (std::isnan(v)) return 0;
  double r = std::round(v);
  if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

// As the line writes its other positions, or the reason none was read.
std::string position_text(const Result<WindowPosition>& pos) {
  if (!pos) return fmt::format("error: {}", pos.error());
  return fmt::format("({},{})", pos->x, pos->y);
}

double clamp_finite(double v, double lo, double hi) {
  if (!std::isfinite(v)) return 1.0;
  return std::clamp(v, lo, hi);
}

}  // namespace

void place_overlay(App& app) {
  Shell& shell = *app.shell;
  run_on_main(shell, [&] {
    auto monitor = shell.primary_monitor(kOverlay);
    if (!monitor) return;
    double s = monitor->scale;
    // Signed 32-bit arithmetic; the halving rounds toward zero.
    std::int32_t x = monitor->x + (monitor->width - round_i32(kWidth * s)) / 2;
    std::int32_t y = monitor->y + monitor->height - round_i32(kHeight * s) - round_i32(kBottomGap * s);
    // Size and position twice: the first position can be taken before the window manager has
    // applied the new size.
    shell.set_window_logical_size(kOverlay, kWidth, kHeight);
    shell.set_window_physical_position(kOverlay, x, y);
    shell.set_window_logical_size(kOverlay, kWidth, kHeight);
    shell.set_window_physical_position(kOverlay, x, y);
    double win_scale = shell.window_scale_factor(kOverlay);
    auto outer = shell.window_outer_position(kOverlay);
    append_log(fmt::format(
        "[overlay] mon=({},{}) size=({}x{}) scale={:.2f} win_scale={:.2f} computed=({},{}) outer_after={}",
        monitor->x, monitor->y, monitor->width, monitor->height, s, win_scale, x, y, position_text(outer)));
  });
  queue_overlay_fullscreen(app);
}

void show_and_place_overlay(App& app) {
  Shell& shell = *app.shell;
  bool exists = false;
  run_on_main(shell, [&] { exists = shell.has_window(kOverlay); });
  if (!exists) return;
  place_overlay(app);
  run_on_main(shell, [&] { shell.show_window_now(kOverlay); });
}

void queue_overlay_fullscreen(App& app) {
  App* handle = &app;
  app.shell->post_main([handle] { apply_overlay_fullscreen(*handle); });
}

void apply_overlay_fullscreen(App& app) {
  Shell& shell = *app.shell;
  switch (shell.make_floating_panel(kOverlay)) {
    case PanelConversion::NoNativeWindow:
      append_log("mac: apply_overlay_fullscreen — ns_window() selhal");
      return;
    case PanelConversion::AlreadyPanel:
      OVERLAY_PANEL_READY = true;
      break;
    case PanelConversion::Deferred:
      if (!KVO_DEFERRAL_LOGGED.exchange(true)) {
        append_log("mac: overlay má KVO observery — panel swap odložen (samoopraví se po prvním hide)");
      }
      break;
    case PanelConversion::Converted:
      OVERLAY_PANEL_READY = true;
      append_log("mac: overlay přepnut na NSPanel (viditelný i nad nativním fullscreenem)");
      break;
  }
  if (shell.is_window_visible(kOverlay).value_or(false)) shell.order_front(kOverlay);
}

void tell_if_overlay_takes_focus(App& app) {
  if (!app.shell->overlay_takes_focus()) return;
  show_window(app, "menu");
  (void)app.shell->emit("dunra://overlay-takes-focus", nullptr);
}

void retry_overlay_panel(App& app) {
  using namespace std::chrono_literals;
  App* handle = &app;
  while (!OVERLAY_PANEL_READY) {
    app.clock->sleep_for(500ms);
    // Window look-ups belong to the main thread like the conversion itself.
    app.shell->post_main([handle] {
      if (handle->shell->has_window(kOverlay)) apply_overlay_fullscreen(*handle);
    });
  }
}

OverlayStyle clamp_overlay_style(double scale, double opacity) {
  return {clamp_finite(scale, 0.6, 1.4), clamp_finite(opacity, 0.45, 1.0)};
}

nlohmann::ordered_json overlay_style_payload(OverlayStyle style) {
  nlohmann::ordered_json payload;
  payload["overlay_opacity"] = style.opacity;
  payload["overlay_scale"] = style.scale;
  return payload;
}

void apply_overlay_style(App& app, double scale, double opacity) {
  auto style = clamp_overlay_style(scale, opacity);
  DunraState& state = *app.state;
  ConfigToWrite copy;
  {
    std::lock_guard lock(state.config->mutex);
    state.config->value.overlay_scale = style.scale;
    state.config->value.overlay_opacity = style.opacity;
    copy = config_to_write(state.config->value);
  }
  bool visible = false;
  run_on_main(*app.shell, [&] { visible = app.shell->is_window_visible(kOverlay).value_or(false); });
  if (visible) place_overlay(app);
  app.shell->emit("dunra://overlay-style", overlay_style_payload(style));
  (void)write_config_file(state.config_path, copy);
}

}  // namespace dunra
