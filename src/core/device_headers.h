#pragma once
// The device identity headers of the transcription, cleanup and ephemeral-key calls. The host
// name is looked up afresh on each call. Any thread.
#include <filesystem>
#include <optional>
#include <string>

#include "support/http.h"

namespace dunra {

inline const std::filesystem::path kHostnameFile = "/etc/hostname";

/// COMPUTERNAME when set, else HOSTNAME when set, as it is, if not blank; otherwise the trimmed
/// contents of `hostname_file` if not blank; otherwise none. A set but blank COMPUTERNAME goes
/// straight to the file.
std::optional<std::string> host_name(const std::filesystem::path& hostname_file = kHostnameFile);

/// "Linux — <host name>", or "Linux" without one.
std::string device_label(const std::filesystem::path& hostname_file = kHostnameFile);

/// `request` with "x-dunra-device-id", "x-dunra-device-name" (the label, percent-encoded) and
/// "x-dunra-device-platform" added, when `id` is set and not empty; else unchanged.
http::Request add_device_headers(http::Request request, const std::optional<std::string>& id,
                                 const std::filesystem::path& hostname_file = kHostnameFile);

/// As above with the device id of DEVICE_ID.
http::Request add_device_headers(http::Request request);

}  // namespace dunra
