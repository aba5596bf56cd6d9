#pragma once
// Reading back a page snapshot: one pixel of a PNG written by PageCheck or PageProbe.
#include <cairo.h>

#include <cstdint>
#include <filesystem>

namespace dunra::desktop_test {

struct Pixel {
  int r = 0, g = 0, b = 0, a = 0;
};

/// One pixel of a snapshot at logical (x, y), with the snapshot's scale, un-premultiplied; all
/// zero when the file cannot be read or the point lies outside it.
inline Pixel pixel_at(const std::filesystem::path& png, int x, int y, int scale) {
  Pixel p;
  cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
  if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
    cairo_surface_flush(image);
    int px = x * scale, py = y * scale;
    if (px < cairo_image_surface_get_width(image) && py < cairo_image_surface_get_height(image)) {
      auto v = *reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(image) +
                                                       py * cairo_image_surface_get_stride(image) + px * 4);
      p.a = int(v >> 24);
      auto channel = [&](int shift) { return p.a ? int(((v >> shift) & 0xff) * 255 / p.a) : 0; };
      p.r = channel(16), p.g = channel(8), p.b = channel(0);
    }
  }
  cairo_surface_destroy(image);
  return p;
}

}  // namespace dunra::desktop_test
