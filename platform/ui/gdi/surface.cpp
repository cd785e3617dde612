#include "platform/ui/gdi/surface.h"

#include <algorithm>

namespace platform::gdi {

Surface::Surface(int width, int height, Pixel fill)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * height_, fill) {
  if (width_ == 0 || height_ == 0) width_ = height_ = 0;
}

Pixel BlendOver(Pixel dst, Pixel src) {
  const std::uint32_t a = src >> 24;
  if (a == 255) return src;
  if (a == 0) return dst;
  const std::uint32_t na = 255 - a;
  auto channel = [&](int shift) {
    const std::uint32_t s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
    return ((s * a + d * na + 127) / 255) << shift;
  };
  const std::uint32_t da = dst >> 24;
  const std::uint32_t outA = a + (da * na + 127) / 255;
  return (outA << 24) | channel(16) | channel(8) | channel(0);
}

}  // namespace platform::gdi
