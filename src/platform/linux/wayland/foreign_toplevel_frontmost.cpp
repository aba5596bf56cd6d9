#include "platform/linux/wayland/foreign_toplevel_frontmost.h"

#include <wayland-client.h>

#include <thread>

#include "platform/linux/wayland/wayland_globals.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace dunra {

namespace {

using Frontmost = ForeignToplevelFrontmost;
using Handle = zwlr_foreign_toplevel_handle_v1;

Frontmost::Toplevel& toplevel_entry(void* data, Handle* handle) { return static_cast<Frontmost*>(data)->toplevels[handle]; }

void on_toplevel_title(void* data, Handle* h, const char* title) {
  std::lock_guard lock(static_cast<Frontmost*>(data)->mutex);
  toplevel_entry(data, h).pending_title = title;
}
void on_toplevel_app_id(void* data, Handle* h, const char* app_id) {
  std::lock_guard lock(static_cast<Frontmost*>(data)->mutex);
  toplevel_entry(data, h).pending_app_id = app_id;
}
void on_toplevel_output_enter(void* data, Handle* h, wl_output* output) {
  std::lock_guard lock(static_cast<Frontmost*>(data)->mutex);
  toplevel_entry(data, h).outputs.push_back(output);
}
void on_toplevel_output_leave(void* data, Handle* h, wl_output* output) {
  std::lock_guard lock(static_cast<Frontmost*>(data)->mutex);
  std::erase(toplevel_entry(data, h).outputs, output);
}
void on_toplevel_state(void* data, Handle* h, wl_array* states) {
  bool activated = false;
  for (auto* s = static_cast<std::uint32_t*>(states->data);
       reinterpret_cast<char*>(s) < static_cast<char*>(states->data) + states->size; ++s) {
    activated = activated || *s == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;
  }
  std::lock_guard lock(static_cast<Frontmost*>(data)->mutex);
  toplevel_entry(data, h).pending_activated = activated;
}
void on_toplevel_done(void* data, Handle* h) {
  std::lock_guard lock(static_cast<Frontmost*>(data)->mutex);
  auto& t = toplevel_entry(data, h);
  t.app_id = t.pending_app_id;
  t.title = t.pending_title;
  t.activated = t.pending_activated;
}
void on_toplevel_closed(void* data, Handle* h) {
  {
    std::lock_guard lock(static_cast<Frontmost*>(data)->mutex);
    static_cast<Frontmost*>(data)->toplevels.erase(h);
  }
  zwlr_foreign_toplevel_handle_v1_destroy(h);
}
void on_toplevel_parent(void*, Handle*, Handle*) {}

const zwlr_foreign_toplevel_handle_v1_listener kHandleListener = {on_toplevel_title, on_toplevel_app_id, on_toplevel_output_enter, on_toplevel_output_leave,
                                                                  on_toplevel_state, on_toplevel_done,   on_toplevel_closed, on_toplevel_parent};

void on_toplevel(void* data, zwlr_foreign_toplevel_manager_v1*, Handle* handle) {
  {
    std::lock_guard lock(static_cast<Frontmost*>(data)->mutex);
    toplevel_entry(data, handle);
  }
  zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kHandleListener, data);
}
void on_manager_finished(void*, zwlr_foreign_toplevel_manager_v1*) {}

const zwlr_foreign_toplevel_manager_v1_listener kManagerListener = {on_toplevel, on_manager_finished};

// The xdg-output of an output: only its place in the layout matters here.
struct OutputWatch {
  Frontmost* frontmost;
  wl_output* output;
};
void on_output_position(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
  auto& watch = *static_cast<OutputWatch*>(data);
  std::lock_guard lock(watch.frontmost->mutex);
  watch.frontmost->output_corners[watch.output] = {x, y};
}
void on_output_size(void*, zxdg_output_v1*, std::int32_t, std::int32_t) {}
void on_output_done(void*, zxdg_output_v1*) {}
void on_output_text(void*, zxdg_output_v1*, const char*) {}

const zxdg_output_v1_listener kOutputListener = {on_output_position, on_output_size, on_output_done, on_output_text,
                                                 on_output_text};

}  // namespace

std::unique_ptr<ForeignToplevelFrontmost> ForeignToplevelFrontmost::connect() {
  std::unique_ptr<ForeignToplevelFrontmost> self(new ForeignToplevelFrontmost());
  self->display_ = wl_display_connect(nullptr);
  if (!self->display_) return nullptr;
  zwlr_foreign_toplevel_manager_v1* manager = nullptr;
  zxdg_output_manager_v1* output_manager = nullptr;
  std::vector<wl_output*> outputs;
  for_each_global(self->display_, [&](const WaylandGlobal& global) {
    if (global.interface == zwlr_foreign_toplevel_manager_v1_interface.name) {
      manager = global.bind<zwlr_foreign_toplevel_manager_v1>(zwlr_foreign_toplevel_manager_v1_interface, 3);
    }
    if (global.interface == wl_output_interface.name) outputs.push_back(global.bind<wl_output>(wl_output_interface, 1));
    if (global.interface == zxdg_output_manager_v1_interface.name) {
      output_manager = global.bind<zxdg_output_manager_v1>(zxdg_output_manager_v1_interface, 2);
    }
  });
  // The outputs of the session's start: a window on one added later has no known place.
  for (wl_output* output : outputs) {
    if (!output_manager) break;
    zxdg_output_v1_add_listener(zxdg_output_manager_v1_get_xdg_output(output_manager, output), &kOutputListener,
                                new OutputWatch{self.get(), output});  // kept for the program's life
  }
  if (!manager) {
    wl_display_disconnect(self->display_);
    return nullptr;
  }
  zwlr_foreign_toplevel_manager_v1_add_listener(manager, &kManagerListener, self.get());
  wl_display_roundtrip(self->display_);
  wl_display_roundtrip(self->display_);  // the first toplevels' own reports
  // The program keeps its sources to the end, which comes by _Exit.
  std::thread([display = self->display_] {
    while (wl_display_dispatch(display) >= 0) {
    }
  }).detach();
  return self;
}

std::optional<ForeignToplevelFrontmost::Point> ForeignToplevelFrontmost::front_output_corner() {
  std::lock_guard lock(mutex);
  for (const auto& [handle, t] : toplevels) {
    if (!t.activated || t.outputs.empty()) continue;
    auto corner = output_corners.find(t.outputs.front());
    if (corner != output_corners.end()) return corner->second;
  }
  return std::nullopt;
}

std::optional<FrontmostWindow> ForeignToplevelFrontmost::frontmost() {
  std::lock_guard lock(mutex);
  for (const auto& [handle, t] : toplevels) {
    if (!t.activated) continue;
    // An XWayland window's app_id is its WM_CLASS class, which the window tables also read; as on
    // X11 the class names the application, and the title only where there is none.
    return FrontmostWindow{.app_id = t.app_id,
                           .name = t.app_id.empty() ? t.title : t.app_id,
                           .window_instance = {},
                           .window_class = t.app_id};
  }
  return std::nullopt;
}

}  // namespace dunra
