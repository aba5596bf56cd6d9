#pragma once
// The addresses and models of the outside speech and language services and the offline
// engine's downloads. The addresses are build settings that the environment can replace
// (DUNRA_GROQ_URL, DUNRA_ANTHROPIC_URL, DUNRA_SONIOX_URL, DUNRA_MODEL_URL, DUNRA_ENGINE_URL,
// DUNRA_ENGINE_SHA256), which the tests use to reach loopback fakes. The models are build
// settings, since these services retire model versions and a build must follow without a code
// change.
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

std::string groq_transcription_model();
std::string groq_chat_model();
std::string anthropic_model();

}  // namespace dunra
