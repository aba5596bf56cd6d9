#include "core/device_id.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <random>

namespace dunra {
namespace {

// Fills `bytes` from the kernel's random source; false when it cannot be used here.
bool fill_from_kernel(std::array<unsigned char, 16>& bytes) {
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    filled += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string make_device_id() {
  std::array<unsigned char, 16> bytes{};
  if (!fill_from_kernel(bytes)) {
    // getrandom can be refused by a sandbox; the library's device reads /dev/urandom instead.
    std::random_device device;
    for (auto& byte : bytes) byte = static_cast<unsigned char>(device());
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  id.reserve(2 * bytes.size());
  for (auto byte : bytes) {
    id += kHex[byte >> 4];
    id += kHex[byte & 0x0F];
  }
  return id;
}

}  // namespace dunra
