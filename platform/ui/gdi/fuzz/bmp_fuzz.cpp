// Feeds raw bytes to the BMP reader: it must refuse or decode, never read past the data.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/ui/gdi/bmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly `size` bytes, so that a read past the end is caught.
  std::vector<uint8_t> bytes(data, data + size);
  platform::gdi::Surface surface;
  const auto result = platform::gdi::DecodeBmp(bytes.data(), bytes.size(), &surface);
  if (result.ok && surface.empty()) __builtin_trap();
  if (!result.ok && result.reason.empty()) __builtin_trap();
  return 0;
}
