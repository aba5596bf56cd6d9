#include "context/default_icon.h"

#include <algorithm>
#include <cmath>

namespace dunra {

TrayIconImage default_window_icon() {
  constexpr int kSize = 32;
  constexpr double kCorner = 7.0;
  TrayIconImage icon{kSize, kSize, std::vector<std::uint8_t>(kSize * kSize * 4, 0)};
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      double cx = x + 0.5, cy = y + 0.5;
      // Outside the rounded square: transparent.
      double dx = std::max({kCorner - cx, cx - (kSize - kCorner), 0.0});
      double dy = std::max({kCorner - cy, cy - (kSize - kCorner), 0.0});
      if (dx * dx + dy * dy > kCorner * kCorner) continue;
      // The mark: a ring with a bar through its left side, like a "D".
      double r = std::hypot(cx - 16.0, cy - 16.0);
      bool ring = r >= 6.5 && r <= 10.0 && cx >= 12.0;
      bool bar = cx >= 9.0 && cx <= 12.5 && cy >= 6.0 && cy <= 26.0;
      std::uint8_t v = (ring || bar) ? 0 : 255;
      std::uint8_t* p = &icon.rgba[(y * kSize + x) * 4];
      p[0] = p[1] = p[2] = v;
      p[3] = 255;
    }
  }
  return icon;
}

}  // namespace dunra
