// Feeds raw bytes to the icon reader: it must refuse or decode, never read past the data.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/ui/gdi/ico.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  platform::gdi::Surface color;
  const auto result = platform::gdi::DecodeIco(bytes.data(), bytes.size(), 32, &color);
  if (result.ok && color.empty()) __builtin_trap();
  if (!result.ok && result.reason.empty()) __builtin_trap();
  return 0;
}
