#pragma once
// The addresses and models of the outside speech and language services. The environment can
// point the addresses elsewhere (DUNRA_GROQ_URL, DUNRA_ANTHROPIC_URL), which the tests use to
// reach loopback fakes. The models are build settings, since these services retire model
// versions and a build must be able to follow without a code change.
#include <string>

namespace dunra {

std::string groq_base();
std::string anthropic_base();

std::string groq_transcription_model();
std::string groq_chat_model();
std::string anthropic_model();

}  // namespace dunra
