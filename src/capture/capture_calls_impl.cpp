#include "capture/capture_calls_impl.h"

#include "capture/hotkey_binding.h"
#include "capture/key_listener.h"
#include "capture/overlay.h"
#include "capture/toggle_shortcut_route.h"

namespace dunra {

void CaptureCallsImpl::rebind_hotkey(std::string_view hotkey) {
  dunra::rebind_hotkey(hotkey);
  follow_rebind(app_, hotkey);
}
void CaptureCallsImpl::release_held_keys() { dunra::release_held_keys(); }
void CaptureCallsImpl::place_overlay() { dunra::place_overlay(app_); }

}  // namespace dunra
