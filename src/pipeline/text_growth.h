#pragma once
// How far the text steps may grow a text: lists from the user or the service can hold
// expansions that feed each other, and a dictation must not turn into gigabytes.
#include <algorithm>
#include <cstddef>
#include <string_view>

namespace dunra {

/// The most bytes a text step may make of `text`: 16 times its bytes, and never under 64 KiB.
inline std::size_t growth_limit(std::string_view text) {
  return std::max<std::size_t>(64 * 1024, 16 * text.size());
}

}  // namespace dunra
