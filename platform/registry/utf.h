// UTF-8 <-> UTF-16 for the narrow registry calls. Malformed input becomes U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::registry {

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// The same over raw value data (UTF-16 little-endian bytes; an odd last byte is dropped).
std::vector<uint8_t> Utf8BytesToUtf16Bytes(const uint8_t* data, size_t size);
std::vector<uint8_t> Utf16BytesToUtf8Bytes(const uint8_t* data, size_t size);

}  // namespace platform::registry
