#include "pipeline/outside_services.h"

#include <cstdlib>

namespace dunra {
namespace {

std::string from_environment(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

}  // namespace

std::string groq_base() { return from_environment("DUNRA_GROQ_URL", "https://api.groq.com"); }
std::string anthropic_base() { return from_environment("DUNRA_ANTHROPIC_URL", "https://api.anthropic.com"); }
std::string soniox_base() { return from_environment("DUNRA_SONIOX_URL", "wss://stt-rt.soniox.com"); }

OfflineSources offline_sources() {
  return {from_environment("DUNRA_MODEL_URL", DUNRA_BUILD_MODEL_URL),
          from_environment("DUNRA_ENGINE_URL", DUNRA_BUILD_ENGINE_URL),
          from_environment("DUNRA_ENGINE_SHA256", DUNRA_BUILD_ENGINE_SHA256)};
}

std::string groq_transcription_model() { return DUNRA_GROQ_TRANSCRIPTION_MODEL; }
std::string groq_chat_model() { return DUNRA_GROQ_CHAT_MODEL; }
std::string anthropic_model() { return DUNRA_ANTHROPIC_MODEL; }

}  // namespace dunra
