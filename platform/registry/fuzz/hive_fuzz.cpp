// Feeds raw bytes to the hive decoder. A hive that decodes must encode back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/registry/hive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::registry::HiveData hive;
  auto result = platform::registry::DecodeHive(data, size, &hive);
  if (result.status == platform::registry::HiveStatus::kOk) {
    std::vector<uint8_t> again = platform::registry::EncodeHive(hive);
    if (again.size() != size || std::memcmp(again.data(), data, size) != 0) __builtin_trap();
  }
  return 0;
}
