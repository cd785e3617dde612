// The block GetFileVersionInfo fills and VerQueryValue reads. Layout (32-bit fields):
//   "QVIB", total size, VS_FIXEDFILEINFO, translation count, translations, value count,
//   values: record size, block length, name length, UTF-16 value length, UTF-8 value length,
//           then block, name and value in UTF-16 and the value in UTF-8, each NUL-terminated,
//           padded to a multiple of 4 bytes.
#pragma once

#include <string>
#include <string_view>

#include "platform/resources/table.h"

namespace platform::resources {

std::string BuildVersionBlock(const VersionResource& version);

// The value for `query` (a sub-block path as VerQueryValue takes it); `wide` picks the UTF-16
// or UTF-8 form of texts. False when the block holds no such value or is not a version block.
bool QueryVersionBlock(const void* block, std::u16string_view query, bool wide, void** value,
                       UINT* length);

}  // namespace platform::resources
