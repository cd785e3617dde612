// A 32-bit BGRA picture in memory: what bitmaps, windows and PNG files hold. A pixel is one
// 32-bit value 0xAARRGGBB, so its bytes in memory are blue, green, red, alpha. Rows run top to
// bottom with no padding.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ui/windef.h"

namespace platform::gdi {

using Pixel = std::uint32_t;

// An opaque pixel of a COLORREF (0x00BBGGRR).
inline constexpr Pixel PixelOf(COLORREF c) {
  return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
// The COLORREF of a pixel; alpha is dropped.
inline constexpr COLORREF ColorOf(Pixel p) {
  return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
}

class Surface {
 public:
  Surface() = default;
  // Width and height are clamped at 0; the pixels start as `fill`.
  Surface(int width, int height, Pixel fill = 0xFF000000u);

  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return width_ == 0 || height_ == 0; }
  bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

  Pixel* Row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
  const Pixel* Row(int y) const { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
  // The pixel at (x, y); 0 outside the surface.
  Pixel At(int x, int y) const { return Contains(x, y) ? Row(y)[x] : 0; }
  Pixel* data() { return pixels_.data(); }
  const Pixel* data() const { return pixels_.data(); }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<Pixel> pixels_;
};

// Source over destination with the source's alpha (straight, not premultiplied); the result
// keeps the destination's alpha raised by the source's cover. Inline: fills call it per pixel.
inline Pixel BlendOver(Pixel dst, Pixel src) {
  const std::uint32_t a = src >> 24;
  if (a == 255) return src;
  if (a == 0) return dst;
  const std::uint32_t na = 255 - a;
  const auto channel = [&](int shift) {
    const std::uint32_t s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
    return ((s * a + d * na + 127) / 255) << shift;
  };
  const std::uint32_t da = dst >> 24;
  const std::uint32_t outA = a + (da * na + 127) / 255;
  return (outA << 24) | channel(16) | channel(8) | channel(0);
}

}  // namespace platform::gdi
