#pragma once
// The addresses of the outside speech and language services. The environment can point them
// elsewhere (DUNRA_GROQ_URL, DUNRA_ANTHROPIC_URL, DUNRA_SONIOX_URL), which the tests use to
// reach loopback fakes.
#include <string>

namespace dunra {

std::string groq_base();
std::string anthropic_base();
/// The live recognition service, a "wss://host[:port]" address.
std::string soniox_base();

}  // namespace dunra
