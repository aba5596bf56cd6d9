#include "capture/hotkey_capture.h"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "capture/key_listener.h"
#include "core/app.h"
#include "core/log.h"
#include "core/process_cells.h"
#include "platform/shell.h"

namespace dunra {

namespace {

LockedKeys CAPTURED_KEYS;

struct Modifier {
  const char* name;
  std::vector<KeyCode> keys;
};
const Modifier kModifiers[] = {
    {"Fn", {255}}, {"Ctrl", {162, 163}}, {"Alt", {164, 165}}, {"Shift", {160, 161}}, {"Cmd", {91, 92}},
};

bool is_modifier(KeyCode key) {
  return std::any_of(std::begin(kModifiers), std::end(kModifiers), [&](const Modifier& m) {
    return std::find(m.keys.begin(), m.keys.end(), key) != m.keys.end();
  });
}

void clear_captured_keys() {
  std::lock_guard lock(CAPTURED_KEYS.mutex);
  CAPTURED_KEYS.keys.clear();
}

}  // namespace

std::string hotkey_capture_text(const std::set<KeyCode>& keys) {
  std::vector<std::string> names;
  for (const Modifier& m : kModifiers) {
    if (std::any_of(m.keys.begin(), m.keys.end(), [&](KeyCode k) { return keys.contains(k); })) {
      names.push_back(m.name);
    }
  }
  std::vector<std::string> others;
  for (KeyCode key : keys) {
    if (is_modifier(key)) continue;
    if (auto name = key_display_name(key)) others.push_back(*name);
  }
  std::sort(others.begin(), others.end());
  names.insert(names.end(), others.begin(), others.end());
  return fmt::format("{}", fmt::join(names, "+"));
}

void add_captured_key(KeyCode key) {
  std::lock_guard lock(CAPTURED_KEYS.mutex);
  CAPTURED_KEYS.keys.insert(key);
}

void finish_hotkey_capture() {
  if (!CAPTURE_MODE) return;
  std::set<KeyCode> keys;
  {
    std::lock_guard lock(CAPTURED_KEYS.mutex);
    keys = CAPTURED_KEYS.keys;
  }
  std::string text = hotkey_capture_text(keys);
  if (text.empty()) return;
  CAPTURE_MODE = false;
  clear_captured_keys();
  release_held_keys();
  append_log("mac: hotkey captured: " + text);
  // Before the set-up step has filled the handle, the capture is only logged.
  if (auto app = app_handle_cell().get(); app && *app) (*app)->shell->emit("dunra://hotkey-captured", text);
}

void begin_hotkey_capture() {
  request_accessibility();
  request_input_monitoring_once();
  clear_captured_keys();
  CAPTURE_MODE = true;
}

void cancel_hotkey_capture() {
  CAPTURE_MODE = false;
  clear_captured_keys();
  release_held_keys();
}

}  // namespace dunra
