#include "capture/input_devices.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "support/unicode.h"

namespace dunra {

bool names_system_default(std::string_view name) {
  return unicode::trim_white_space(name).empty();
}

std::optional<InputDevice> find_input_device(AudioHost& host, std::string_view name) {
  if (names_system_default(name)) return host.default_input_device();
  if (auto devices = host.input_devices()) {
    for (const auto& device : *devices) {
      auto device_name = host.device_name(device);
      if (device_name && *device_name == name) return device;
    }
  }
  return host.default_input_device();
}

std::optional<CaptureFormat> default_input_format(AudioHost& host, const InputDevice& device) {
  auto format = host.default_input_format(device);
  if (!format) return std::nullopt;
  return *format;
}

std::optional<CaptureFormat> publish_input_format(AudioHost& host, const Shared<CaptureFormat>& cell,
                                                  const std::optional<InputDevice>& device) {
  auto format = device ? default_input_format(host, *device) : std::nullopt;
  if (!format) {
    std::fputs("Dunra: vstupní zařízení nedostupné\n", stderr);
    return std::nullopt;
  }
  std::lock_guard lock(cell->mutex);
  cell->value = *format;
  return format;
}

std::vector<std::string> input_device_names(AudioHost& host) {
  std::vector<std::string> names;
  auto devices = host.input_devices();
  if (!devices) return names;
  for (const auto& device : *devices) {
    auto name = host.device_name(device);
    if (name && std::find(names.begin(), names.end(), *name) == names.end()) {
      names.push_back(*name);
    }
  }
  return names;
}

}  // namespace dunra
