#include "capture/key_listener.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdio>

#include "capture/hotkey_binding.h"
#include "capture/hotkey_capture.h"
#include "capture/hotkey_grab.h"
#include "capture/own_key_events.h"
#include "core/log.h"
#include "core/process_cells.h"

namespace dunra {

namespace {

constexpr auto kRetry = std::chrono::seconds(2);

std::atomic<KeyboardSource*> LISTENER_SOURCE{nullptr};

void set_held(KeyCode key, bool held) {
  {
    std::lock_guard lock(PRESSED_KEYS.mutex);
    if (held) PRESSED_KEYS.keys.insert(key);
    else PRESSED_KEYS.keys.erase(key);
  }
  update_hotkey_state();
}

void capture_key(KeyEventKind kind, KeyCode key, bool held) {
  if (held) {
    add_captured_key(key);
    if (kind == KeyEventKind::Down || key == kKeyCapsLock) finish_hotkey_capture();
    return;
  }
  // A key let go during capture is not held afterwards.
  {
    std::lock_guard lock(PRESSED_KEYS.mutex);
    PRESSED_KEYS.keys.erase(key);
  }
  finish_hotkey_capture();
}

// Keys let go while no source listened were never heard: what the source finds held counts, and
// the hotkey's false goes out when the combination is no longer held.
void forget_keys_not_held(const std::vector<std::uint16_t>& codes) {
  std::set<KeyCode> held;
  for (std::uint16_t code : codes) {
    if (auto key = map_mac_keycode(code)) held.insert(*key);
  }
  {
    std::lock_guard lock(PRESSED_KEYS.mutex);
    std::erase_if(PRESSED_KEYS.keys, [&](KeyCode key) { return !held.contains(key); });
  }
  update_hotkey_state();
}

std::atomic<bool> NO_ROUTE_TOLD{false};

// "Active" only when the source hears the hotkey; otherwise why not, once.
void log_listening(const KeyboardSource& source) {
  std::optional<RouteNote> missing = source.hotkey_route_missing();
  if (!missing) append_log("mac: event tap běží (hotkey aktivní)");
  else if (!NO_ROUTE_TOLD.exchange(true)) append_log("hotkey: " + missing->log_text);
}

void listen_once(KeyboardSource& source, Clock& clock) {
  KeyEventSink sink{
      .running =
          [&source] {
            set_keeping_source(&source);
            keep_hotkey_from_focus();
            log_listening(source);
          },
      .held = forget_keys_not_held,
      .deliver = [&clock](const KeyEvent& event) { handle_tap_event(event, clock); },
  };
  auto ran = source.run(sink);
  set_keeping_source(nullptr);
  if (!ran) {
    std::fprintf(stderr,
                 "Dunra (Linux): klávesnici nelze poslouchat — chybí displej X11 s rozšířením XInput2. "
                 "Spusť Dunru v relaci X11 s nastavenou proměnnou DISPLAY. (%s)\n",
                 ran.error().c_str());
    append_log("mac: CGEventTap se nepodařilo vytvořit — zkusím znovu za 2 s");
  } else {
    append_log("mac: event tap run loop skončil — vytvářím nový tap");
  }
}

}  // namespace

void event_tap_thread(std::stop_token stop, KeyboardSource& source, Clock& clock) {
  LISTENER_SOURCE = &source;
  request_input_monitoring_once(source);
  unsigned waits = 0;
  while (!stop.stop_requested()) {
    if (!source.listening_allowed()) {
      if (waits % 15 == 0) {
        append_log("mac: čekám na Zpřístupnění (Accessibility) — tap vytvořím hned po povolení");
      }
      ++waits;
    } else {
      listen_once(source, clock);
    }
    clock.sleep_for(kRetry);
  }
  KeyboardSource* listening = &source;
  LISTENER_SOURCE.compare_exchange_strong(listening, nullptr);
}

void handle_tap_event(const KeyEvent& event, Clock& clock) {
  bool down = event.kind == KeyEventKind::FlagsChanged ? event.held : event.kind == KeyEventKind::Down;
  if (OWN_KEY_EVENTS.consume(event.code, down, clock.now())) return;
  if (event.kind == KeyEventKind::Down) retry_refused_key(event.code);
  auto key = map_mac_keycode(event.code);
  if (!key) return;
  if (CAPTURE_MODE) capture_key(event.kind, *key, down);
  else set_held(*key, down);
}

void update_hotkey_state() {
  bool held;
  {
    std::lock_guard keys(PRESSED_KEYS.mutex);
    std::lock_guard binding(HOTKEY_BINDING.mutex);
    held = binding_held(HOTKEY_BINDING.binding, PRESSED_KEYS.keys);
  }
  if (HOTKEY_DOWN.exchange(held) == held) return;
  if (auto tx = hotkey_tx_cell().get()) tx->try_send(held);
}

bool key_held(KeyCode key) {
  std::lock_guard lock(PRESSED_KEYS.mutex);
  return PRESSED_KEYS.keys.contains(key);
}

void reset_held_keys() {
  {
    std::lock_guard lock(PRESSED_KEYS.mutex);
    PRESSED_KEYS.keys.clear();
  }
  HOTKEY_DOWN.exchange(false);
}

void release_held_keys() {
  {
    std::lock_guard lock(PRESSED_KEYS.mutex);
    PRESSED_KEYS.keys.clear();
  }
  update_hotkey_state();
}

std::optional<RouteNote> hotkey_route_missing_now() {
  KeyboardSource* source = LISTENER_SOURCE;
  return source ? source->hotkey_route_missing() : std::nullopt;
}

bool request_accessibility() {
  KeyboardSource* source = LISTENER_SOURCE;
  return source && source->request_listening();
}

void request_input_monitoring_once(KeyboardSource& source) {
  if (!HID_ACCESS_REQUESTED.exchange(true)) source.request_input_monitoring();
}

void request_input_monitoring_once() {
  if (KeyboardSource* source = LISTENER_SOURCE) request_input_monitoring_once(*source);
}

}  // namespace dunra
