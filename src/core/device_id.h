#pragma once
#include <string>

namespace dunra {

/// A new installation id: 128 bits from the system's random source as 32 lower-case hex digits.
std::string make_device_id();

}  // namespace dunra
