// PNG files to and from surfaces, through libpng. The reader never trusts the bytes: a picture
// whose header, data or check sums are wrong, or that is larger than kMaxImagePixels, is
// refused with a reason and leaves the surface untouched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/gdi/surface.h"

namespace platform::gdi {

// Larger pictures are refused before their pixels are allocated.
constexpr std::size_t kMaxImagePixels = 64u << 20;

struct ImageResult {
  bool ok = false;
  std::string reason;  // why the bytes were refused; empty on success
};

// Any PNG colour type and depth, as straight-alpha BGRA.
ImageResult DecodePng(const std::uint8_t* data, std::size_t size, Surface* out);
// An 8-bit RGBA PNG of the surface.
ImageResult EncodePng(const Surface& surface, std::vector<std::uint8_t>* out);
// EncodePng written to `path` (replaced when it exists).
ImageResult WritePng(const Surface& surface, const std::string& path);

}  // namespace platform::gdi
