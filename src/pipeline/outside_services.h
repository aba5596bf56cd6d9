#pragma once
// The addresses of the outside speech and language services and of the offline engine's
// downloads: build settings that the environment can replace (DUNRA_GROQ_URL,
// DUNRA_ANTHROPIC_URL, DUNRA_SONIOX_URL, DUNRA_MODEL_URL, DUNRA_ENGINE_URL, DUNRA_ENGINE_SHA256),
// which the tests use to reach loopback fakes.
#include <string>

namespace dunra {

std::string groq_base();
std::string anthropic_base();
/// The live recognition service, a "wss://host[:port]" address.
std::string soniox_base();

/// Where the offline engine's two downloads come from. An empty engine address means that no
/// engine archive is offered for this system.
struct OfflineSources {
  std::string model_url;
  std::string engine_url;
  std::string engine_sha256;  // hex digest of the archive at engine_url
};
OfflineSources offline_sources();

}  // namespace dunra
