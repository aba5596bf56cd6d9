#pragma once
// Phrases that recognisers invent on silence (subtitle credits, video outros).
#include <string_view>

namespace dunra {

/// True when the transcript, stripped of blanks and punctuation at its ends and lower-cased,
/// begins with a subtitle credit, names a subtitle author, or is a known outro phrase.
bool is_hallucination(std::string_view transcript);

}  // namespace dunra
