#pragma once
// The updater's entry of the manifest's plugin settings: where the update feed is and the key
// that update archives must be signed with. Built in; read-only.
#include <string>
#include <vector>

namespace dunra {

struct UpdaterSettings {
  bool active = true;   // not read by the updater
  bool dialog = false;  // not read by the updater: the pages show every update state
  /// Feed addresses with the placeholders {{target}}, {{arch}} and {{current_version}}.
  std::vector<std::string> endpoints;
  /// The minisign public-key file, Base64-encoded into one line.
  std::string pubkey;
};

/// The feed on the service's API host (DUNRA_UPDATE_URL, when set, replaces "https://" and the
/// host) and the public key the program was built with.
UpdaterSettings updater_settings();

}  // namespace dunra
