// The components key's control values as the reader takes them: the first byte splits the input
// into a value name and the value's data.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "api/QuorinCtrls/csettingsobjectentry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::size_t nameBytes = std::min<std::size_t>(data[0], size - 1) & ~std::size_t{1};
  std::vector<char16_t> name(nameBytes / 2);
  for (std::size_t i = 0; i < name.size(); ++i) {
    name[i] = static_cast<char16_t>(data[1 + 2 * i] | (data[2 + 2 * i] << 8));
  }
  stControlEntry entry;
  ParseControlValue(name.data(), name.size(), data + 1 + nameBytes, size - 1 - nameBytes, entry);
  return 0;
}
