#pragma once
// Finding the input device a recording or the microphone check uses, and publishing its format.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dunra_state.h"
#include "platform/audio_command.h"
#include "platform/audio_host.h"

namespace dunra {

/// Whether `name` stands for the system default: empty or only white space.
bool names_system_default(std::string_view name);

/// The first device named exactly `name`; the system default when the name is blank, the list
/// cannot be read or no device has it. nullopt only when there is no default device either.
std::optional<InputDevice> find_input_device(AudioHost& host, std::string_view name);

/// The device's default format; nullopt when the host cannot give it.
std::optional<CaptureFormat> default_input_format(AudioHost& host, const InputDevice& device);

/// Stores the device's default format in `cell`. Without a device or format it writes
/// "Dunra: vstupní zařízení nedostupné" to standard error and leaves the cell as it is.
std::optional<CaptureFormat> publish_input_format(AudioHost& host, const Shared<CaptureFormat>& cell,
                                                  const std::optional<InputDevice>& device);

/// The names of all input devices in the host's order, each once; unreadable names are skipped.
std::vector<std::string> input_device_names(AudioHost& host);

}  // namespace dunra
