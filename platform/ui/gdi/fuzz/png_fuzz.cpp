// Feeds raw bytes to the PNG reader. A picture that decodes must encode and decode back to the
// same pixels.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/ui/gdi/png.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::gdi::Surface surface;
  if (!platform::gdi::DecodePng(data, size, &surface).ok) return 0;
  if (surface.width() * static_cast<size_t>(surface.height()) > (1u << 20)) return 0;
  std::vector<uint8_t> bytes;
  if (!platform::gdi::EncodePng(surface, &bytes).ok) __builtin_trap();
  platform::gdi::Surface back;
  if (!platform::gdi::DecodePng(bytes.data(), bytes.size(), &back).ok) __builtin_trap();
  for (int y = 0; y < surface.height(); ++y) {
    for (int x = 0; x < surface.width(); ++x) {
      // Fully transparent pixels carry no colour through straight-alpha encoding.
      const uint32_t a = surface.At(x, y), b = back.At(x, y);
      if (a != b && (a >> 24) != 0) __builtin_trap();
    }
  }
  return 0;
}
