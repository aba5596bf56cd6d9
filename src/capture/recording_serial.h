#pragma once
#include <atomic>
#include <cstdint>

namespace dunra {

/// Raised by one at each recording start; tasks of one recording compare it before they touch
/// the overlay.
inline std::atomic<std::uint64_t> RECORDING_SERIAL{0};

}  // namespace dunra
