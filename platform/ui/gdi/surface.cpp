/*
 * Fills a new picture with one pixel value; if either side is 0, both become 0.
 */
#include "platform/ui/gdi/surface.h"

#include <algorithm>

namespace platform::gdi {

Surface::Surface(int width, int height, Pixel fill)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * height_, fill) {
  if (width_ == 0 || height_ == 0) width_ = height_ = 0;
}

}  // namespace platform::gdi
