#pragma once
// The addresses of the outside speech and language services. The environment can point them
// elsewhere (DUNRA_GROQ_URL, DUNRA_ANTHROPIC_URL), which the tests use to reach loopback fakes.
#include <string>

namespace dunra {

std::string groq_base();
std::string anthropic_base();

}  // namespace dunra
