#pragma once
#include <string>
#include <string_view>

namespace dunra {

/// The SHA-256 digest of `bytes` in lower-case hex.
std::string sha256_hex(std::string_view bytes);

}  // namespace dunra
