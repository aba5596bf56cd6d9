#pragma once
// DEVICE_ID: the installation's device id as stored in the settings, set once by start-up.
#include <optional>
#include <string>

namespace dunra {

/// Sets the device id; a second call is ignored.
void set_device_id(std::string id);
/// The device id, or nullopt before start-up set it. Any thread.
std::optional<std::string> device_id();

}  // namespace dunra
